#!/usr/bin/env bash
# Renders docs/brelltest.png, docs/configure-notifications.png,
# docs/search-events.png, docs/brellsettings.png and
# docs/missed-notifications.png under Xvfb, as a fresh start shows them,
# with the build tree's description file and catalogues; the last after
# switching Do not disturb on and sending brelltest's two events.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
./bootstrap.sh build
cmake --build "$build_dir" --target screenshots
XDG_DATA_DIRS="$PWD/$build_dir/share:/usr/local/share:/usr/share" BRELL_LOCALEDIR="$PWD/$build_dir/locale" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build_dir/docs/screenshots" "$PWD/docs"
echo "wrote docs/brelltest.png, docs/configure-notifications.png, docs/search-events.png, docs/brellsettings.png and docs/missed-notifications.png"
