#!/usr/bin/env bash
# Installs what is missing, builds the tests and runs the whole suite headless.
set -euo pipefail
ZV3_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ZV3_ROOT/scripts/packages.sh"

zv3_install_missing_packages
zv3_configure
cmake --build "$ZV3_ROOT/build" --target zv3_tests zv3_bench

cd "$ZV3_ROOT/build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$(nproc)"
