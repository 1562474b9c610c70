#!/usr/bin/env bash
# Sets up a Debian machine for Brell and builds it, then does one thing:
#   ./bootstrap.sh run    start brelltest from the build tree
#   ./bootstrap.sh settings  start brellsettings from the build tree
#   ./bootstrap.sh test   run the whole test suite
#   ./bootstrap.sh build  only install and build
#   ./bootstrap.sh docs   build the API documentation (build/docs/api)
#   ./bootstrap.sh packages  build the Debian packages into build-packages/ and check them with lintian
# The same against Qt 6 (the Qt 6 flavour, in build-qt6): run-qt6, test-qt6,
# build-qt6, docs-qt6, settings-qt6.
# BUILD_DIR (default: build, or build-qt6) and BRELL_CMAKE_ARGS (extra CMake options) adjust the build.
set -euo pipefail
cd "$(dirname "$0")"

action=${1:-build}
qt_major=5
if [[ "$action" == *-qt6 ]]; then
    qt_major=6
    action=${action%-qt6}
fi
if [ "$qt_major" = 6 ]; then
    build_dir=${BUILD_DIR:-build-qt6}
else
    build_dir=${BUILD_DIR:-build}
fi
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
    cmake g++ make pkg-config gettext
    libcanberra-dev
    dbus dbus-daemon xvfb xauth dunst openbox x11-utils
    sound-theme-freedesktop oxygen-icon-theme adwaita-icon-theme fonts-dejavu-core
    desktop-file-utils appstream appstream-compose libxcb1-dev at-spi2-core gsettings-desktop-schemas
    speech-dispatcher speech-dispatcher-espeak-ng
    locales weston
    # bench/bench_tiding's peer, for the benchmarks alone
    libnotify-dev
)
qt5_packages=(qtbase5-dev qtbase5-dev-tools qttranslations5-l10n libqt5texttospeech5-dev qtspeech5-speechd-plugin
              qtwayland5 libqt5svg5)
# qt6-speech-dev's CMake files need Qt's QML module, which it does not depend on.
qt6_packages=(qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-speech-dev qt6-declarative-dev
              qt6-speech-speechd-plugin qt6-wayland libqt6svg6)

# Only the actions that need them install these.
docs_packages=(doxygen qtbase5-doc-dev qttools5-dev-tools qt6-tools-dev-tools)
# The packages build both flavours.
packaging_packages=(dpkg-dev debhelper lintian "${qt5_packages[@]}" "${qt6_packages[@]}" "${docs_packages[@]}")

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

# With target names, builds only those (and what they need).
build() {
    # shellcheck disable=SC2086 # BRELL_CMAKE_ARGS is a list of options
    cmake -S . -B "$build_dir" -DQT_MAJOR_VERSION="$qt_major" ${BRELL_CMAKE_ARGS:-}
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake --build "$build_dir" --parallel "$jobs" "${targets[@]}"
}

run_tests() {
    # A private session bus of the suite's own; each test sandboxes its own XDG folders.
    dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
}

# Runs a program of the build tree (its path below the build folder) with the
# build's description files and catalogues.
run_program() {
    local share="$PWD/$build_dir/share"
    local command=(env "XDG_DATA_DIRS=$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
                   "BRELL_LOCALEDIR=$PWD/$build_dir/locale" "$build_dir/$1")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "bootstrap: no display found; starting $(basename "$1") under Xvfb, where it is not visible; Ctrl+C stops it"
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

if [ "$qt_major" = 6 ]; then
    packages+=("${qt6_packages[@]}")
else
    packages+=("${qt5_packages[@]}")
fi
# A build by clang (CMAKE_CXX_COMPILER=clang++ among the CMake options) needs it installed.
if [[ "${BRELL_CMAKE_ARGS:-}" == *CMAKE_CXX_COMPILER=clang* ]]; then
    packages+=(clang)
fi
case "$action" in
    docs) packages+=("${docs_packages[@]}") ;;
    packages) packages+=("${packaging_packages[@]}") ;;
esac
install_missing
if [ "$action" = packages ]; then
    build_packages
    exit 0
fi
# The programs need only themselves, their library and the catalogues, not
# the tests; all that is installed is built, so that `cmake --install` works after it.
if [ "$action" = run ] || [ "$action" = settings ]; then
    build brelltest brellsettings brellnotify catalogues
else
    build
fi
case "$action" in
    build) ;;
    test) run_tests ;;
    run) run_program exerciser/brelltest ;;
    settings) run_program settings/brellsettings ;;
    docs) cmake --build "$build_dir" --target docs ;;
    *) echo "usage: $0 [build|test|run|settings|docs|packages|build-qt6|test-qt6|run-qt6|settings-qt6|docs-qt6]" >&2; exit 2 ;;
esac
