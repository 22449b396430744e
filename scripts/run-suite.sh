#!/usr/bin/env bash
# Runs the whole test suite of one build folder headless and fails when it
# fails or when a process of the folder's programs, or one started with its
# files, still runs once the suite has ended (such processes are reported and
# ended). Arguments after the folder go to ctest in place of the defaults
# (-j with every core, a timeout of 600 s per test).
#     scripts/run-suite.sh build-tsan
#     scripts/run-suite.sh build-tsan -j 3 --timeout 1800
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 BUILD_FOLDER [CTEST_OPTIONS...]" >&2
    exit 2
fi
# The real path: the programs' paths in /proc are.
folder=$(cd "$1" && pwd -P)
shift
if [ $# -eq 0 ]; then
    set -- --timeout 600 -j "$(nproc)"
fi

# This user's processes that run one of the build folder's programs or were
# started with one of its files: a test's child that outlived its test (one
# hung between its fork and its exec spins for good, with no parent).
left_running() { # left_running FOLDER
    local proc exe args
    for proc in /proc/[0-9]*; do
        [ -O "$proc" ] || continue
        exe=$(readlink "$proc/exe" 2> /dev/null) || continue
        args=$(tr '\0' ' ' 2> /dev/null < "$proc/cmdline") || continue
        case "$exe" in
            "$1"/*) ;;
            *) case "$args" in *"$1/"*) ;; *) continue ;; esac ;;
        esac
        echo "${proc#/proc/} $args"
    done
}
# A process that ends as its test ends is given a moment; the rest are
# reported and ended, so that nothing runs on after the suite.
check_left_running() { # check_left_running FOLDER
    local left="" i
    for i in $(seq 50); do
        left=$(left_running "$1")
        [ -z "$left" ] && return 0
        sleep 0.1
    done
    echo "The test suite left processes running:"
    printf '%s\n' "$left"
    while read -r pid _; do
        kill -KILL "$pid" 2> /dev/null || true
    done <<< "$left"
    return 1
}

status=0
echo "Test suite in $folder:"
(cd "$folder" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@") || status=1
check_left_running "$folder" || status=1
exit $status
