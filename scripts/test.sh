#!/usr/bin/env bash
# Installs what is missing, builds the tests and runs the whole suite headless,
# once as built for release and once with AddressSanitizer and UBSan, then checks
# that the suite left the working tree and the home folder as it found them.
set -euo pipefail
ZV3_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ZV3_ROOT/scripts/packages.sh"

zv3_install_missing_packages
# The suite is built as CI builds it: warnings in our own code are errors.
zv3_configure -DZV3_WARNINGS_AS_ERRORS=ON
cmake --build "$ZV3_ROOT/build" --target zv3_tests zv3_host_tests zv3_bench
# The same suite with AddressSanitizer and UBSan, in a folder of its own (any
# finding fails the test it happens in; see the README's "Sanitizers").
# Built cheaply: no optimisation and line tables only (the Sanitize build type),
# and no benchmark (its speed means nothing with the sanitizers).
zv3_configure_folder "$ZV3_ROOT/build-asan" Sanitize -DZV3_SANITIZE=ON -DZV3_WARNINGS_AS_ERRORS=ON -DZV3_BUILD_BENCH=OFF
cmake --build "$ZV3_ROOT/build-asan" --target zv3_tests zv3_host_tests

cd "$ZV3_ROOT/build"

# What the suite may not touch: the tracked and untracked files of the working
# tree, and anything under the home folder.
marker="$ZV3_ROOT/build/.suite-started"
touch "$marker"
tree_before=$(git -C "$ZV3_ROOT" status --porcelain --untracked-files=all 2> /dev/null || true)
tmp_before=$(ls -A /tmp | sort)

status=0
for folder in "$ZV3_ROOT/build" "$ZV3_ROOT/build-asan"; do
    echo "Test suite in ${folder#"$ZV3_ROOT"/}:"
    (cd "$folder" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$(nproc)") || status=1
done

tree_after=$(git -C "$ZV3_ROOT" status --porcelain --untracked-files=all 2> /dev/null || true)
if [ "$tree_before" != "$tree_after" ]; then
    echo "The test suite changed the working tree:"
    diff <(printf '%s\n' "$tree_before") <(printf '%s\n' "$tree_after") || true
    status=1
fi

# The compiler cache is the build's, not the suite's (a build running beside
# the suite writes there).
ccache_dir="${CCACHE_DIR:-$HOME/.cache/ccache}"
# (head ends find early when there are more: not a failure of the command.)
home_changes=$(find "$HOME" -mindepth 1 -xdev -path "$ccache_dir" -prune -o -newer "$marker" -print 2> /dev/null | head -20 || true)
if [ -n "$home_changes" ]; then
    echo "The test suite wrote into the home folder ($HOME):"
    printf '%s\n' "$home_changes"
    status=1
fi

# The temporary folder: what is left there afterwards that was not there before.
# Not counted: xvfb-run's own folder, which goes once the suite's X server has
# ended, and the compiler's temporary files of a build running beside the suite.
tmp_left=$(comm -13 <(printf '%s\n' "$tmp_before") <(ls -A /tmp | sort) | grep -Ev '^xvfb-run\.|^cc[A-Za-z0-9]{6}\.' || true)
if [ -n "$tmp_left" ]; then
    echo "The test suite left files in /tmp:"
    printf '%s\n' "$tmp_left"
    status=1
fi

rm -f "$marker"
exit $status
