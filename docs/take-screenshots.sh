#!/usr/bin/env bash
# Renders docs/brelltest.png, docs/configure-notifications.png,
# docs/search-events.png, docs/brellsettings.png and
# docs/missed-notifications.png under Xvfb,
# with the build tree's description file and catalogues: Do not disturb on,
# with its schedule and what it held back.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
./bootstrap.sh build
cmake --build "$build_dir" --target screenshots
XDG_DATA_DIRS="$PWD/$build_dir/share:/usr/local/share:/usr/share" BRELL_LOCALEDIR="$PWD/$build_dir/locale" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build_dir/docs/screenshots" "$PWD/docs"
echo "wrote docs/brelltest.png, docs/configure-notifications.png, docs/search-events.png, docs/brellsettings.png and docs/missed-notifications.png"
