#!/usr/bin/env bash
# Sets up a Debian machine for Brell and builds it, then does one thing:
#   ./bootstrap.sh run    start brelltest from the build tree
#   ./bootstrap.sh test   run the whole test suite
#   ./bootstrap.sh build  only install and build
#   ./bootstrap.sh docs   build the API documentation (build/docs/api)
#   ./bootstrap.sh packages  build the Debian packages into build-packages/ and check them with lintian
# BUILD_DIR (default: build) and BRELL_CMAKE_ARGS (extra CMake options) adjust the build.
set -euo pipefail
cd "$(dirname "$0")"

action=${1:-build}
build_dir=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
    cmake g++ make pkg-config gettext
    qtbase5-dev qtbase5-dev-tools libcanberra-dev
    dbus dbus-daemon xvfb xauth dunst openbox x11-utils
    sound-theme-freedesktop oxygen-icon-theme adwaita-icon-theme fonts-dejavu-core
    desktop-file-utils libxcb1-dev qttranslations5-l10n
    libqt5texttospeech5-dev qtspeech5-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
    locales
    libnotify-dev
)

# Only the actions that need them install these.
docs_packages=(doxygen qttools5-dev-tools)
packaging_packages=(dpkg-dev debhelper lintian)

install_missing() {
    local missing=()
    local package
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "bootstrap: installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
    # shellcheck disable=SC2086 # BRELL_CMAKE_ARGS is a list of options
    cmake -S . -B "$build_dir" ${BRELL_CMAKE_ARGS:-}
    cmake --build "$build_dir" --parallel "$jobs"
}

run_tests() {
    # A private session bus of the suite's own; each test sandboxes its own XDG folders.
    dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
}

run_exerciser() {
    local share="$PWD/$build_dir/share"
    local command=(env "XDG_DATA_DIRS=$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
                   "BRELL_LOCALEDIR=$PWD/$build_dir/locale" "$build_dir/exerciser/brelltest")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "bootstrap: no display found; starting brelltest under Xvfb, where it is not visible"
        xvfb-run -a "${command[@]}"
    else
        "${command[@]}"
    fi
}

build_packages() {
    # dpkg-buildpackage writes its packages beside the source tree, so it
    # builds a copy of the tree's files inside the output folder.
    local out="$PWD/${PACKAGES_DIR:-build-packages}"
    rm -rf "$out"
    mkdir -p "$out/brell"
    git ls-files -z --cached --others --exclude-standard \
        | tar --null --ignore-failed-read -T - -cf - | tar -xf - -C "$out/brell"
    (cd "$out/brell" && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$jobs}" dpkg-buildpackage -us -uc -b)
    lintian --fail-on error --info "$out"/*.changes
    echo "bootstrap: packages in $out:"
    ls "$out"/*.deb
}

case "$action" in
    docs) packages+=("${docs_packages[@]}") ;;
    packages) packages+=("${packaging_packages[@]}") ;;
esac
install_missing
if [ "$action" = packages ]; then
    build_packages
    exit 0
fi
build
case "$action" in
    build) ;;
    test) run_tests ;;
    run) run_exerciser ;;
    docs) cmake --build "$build_dir" --target docs ;;
    *) echo "usage: $0 [build|test|run|docs|packages]" >&2; exit 2 ;;
esac
