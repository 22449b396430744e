#!/usr/bin/env bash
# Installs what is missing, builds the tests and runs the whole suite headless,
# once as built for release and once with AddressSanitizer and UBSan, then checks
# that the suite left the working tree and the home folder as it found them and
# left nothing running.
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
# tree, anything under the home folder outside the working tree, and what is in
# /tmp and /dev/shm. (Without the optional locks git status leaves the index
# alone: it would rewrite it, and that would be this script's write.)
tree_status() {
    git -C "$ZV3_ROOT" --no-optional-locks status --porcelain --untracked-files=all 2> /dev/null || true
}
# The entries of a shared folder that this user owns: whatever the suite leaves
# there is the user's, and other users' processes come and go beside it.
own_entries() { # own_entries FOLDER
    find "$1" -mindepth 1 -maxdepth 1 -user "$(id -u)" -printf '%f\n' 2> /dev/null | sort
}
# Whether /tmp/.X<n>-lock belongs to an X server that still runs (one beside
# the suite: the suite's own have ended by now, and a crashed one leaves its
# lock with the id of a process that is gone).
x_server_running() { # x_server_running DISPLAY_NUMBER
    local pid
    pid=$(tr -d ' \n' 2> /dev/null < "/tmp/.X$1-lock") || return 1
    [[ "$pid" =~ ^[0-9]+$ ]] && [ -d "/proc/$pid" ]
}

marker="$ZV3_ROOT/build/.suite-started"
touch "$marker"
tree_before=$(tree_status)
tmp_before=$(own_entries /tmp)
shm_before=$("$ZV3_ROOT/scripts/shm-leftovers.sh" --list /dev/shm)

status=0
for folder in "$ZV3_ROOT/build" "$ZV3_ROOT/build-asan"; do
    "$ZV3_ROOT/scripts/run-suite.sh" "$folder" || status=1
done

tree_after=$(tree_status)
if [ "$tree_before" != "$tree_after" ]; then
    echo "The test suite changed the working tree:"
    diff <(printf '%s\n' "$tree_before") <(printf '%s\n' "$tree_after") || true
    status=1
fi

# The home folder, but for what is the build's and the suite's own: the working
# tree (when it lies in the home folder; its build folders are where the suite
# writes, and its files the check above covers), its git folder (a worktree's
# lies elsewhere) and the compiler cache (a build running beside the suite
# writes there).
not_home=("$ZV3_ROOT" "$(git -C "$ZV3_ROOT" rev-parse --absolute-git-dir 2> /dev/null || true)")
if command -v ccache > /dev/null 2>&1; then
    not_home+=("$(ccache --get-config cache_dir 2> /dev/null || true)")
fi
prune=()
for path in "${not_home[@]}"; do
    # By inode: a path may hold characters that find would read as a pattern.
    [ -n "$path" ] && [ -e "$path" ] && prune+=(-samefile "$path" -prune -o)
done
# (head ends find early when there are more: not a failure of the command.)
home_changes=$(find "$HOME" -mindepth 1 -xdev "${prune[@]}" -newer "$marker" -print 2> /dev/null | head -20 || true)
if [ -n "$home_changes" ]; then
    echo "The test suite wrote into the home folder ($HOME):"
    printf '%s\n' "$home_changes"
    status=1
fi

# The temporary folder: what is left there afterwards that was not there before.
# Not counted: xvfb-run's own folder, which goes once the suite's X server has
# ended (xvfb-run does not wait for it); the compiler's temporary files of a
# build running beside the suite; the lock of an X server that still runs; and
# the folder of X servers' sockets, which the first X server makes and none
# removes, as long as it holds only the sockets of X servers that still run.
tmp_left=""
while IFS= read -r name; do
    # Gone since the listing: an X server the suite's xvfb-run had just told
    # to end removes its lock on its way out.
    [ -e "/tmp/$name" ] || [ -L "/tmp/$name" ] || continue
    case "$name" in
        "" | xvfb-run.* | cc[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9].*) continue ;;
        .X[0-9]*-lock)
            n=${name#.X}
            x_server_running "${n%-lock}" && continue ;;
        .X11-unix)
            stale=$(find /tmp/.X11-unix -mindepth 1 -maxdepth 1 -printf '%f\n' 2> /dev/null \
                | while IFS= read -r socket; do
                      [[ "$socket" =~ ^X([0-9]+)$ ]] && x_server_running "${BASH_REMATCH[1]}" || echo "$socket"
                  done)
            [ -z "$stale" ] && continue
            name="$name (holding: $(tr '\n' ' ' <<< "$stale"))" ;;
    esac
    tmp_left+="$name"$'\n'
done < <(comm -13 <(printf '%s\n' "$tmp_before") <(own_entries /tmp))
if [ -n "$tmp_left" ]; then
    echo "The test suite left files in /tmp:"
    printf '%s' "$tmp_left"
    status=1
fi

# Shared memory: JACK's servers, semaphores and metadata database live there.
# Only the suite's own count, not those of a JACK server running beside it
# (see scripts/shm-leftovers.sh).
shm_left=$("$ZV3_ROOT/scripts/shm-leftovers.sh" /dev/shm <<< "$shm_before")
if [ -n "$shm_left" ]; then
    echo "The test suite left files in /dev/shm:"
    printf '%s\n' "$shm_left"
    status=1
fi

rm -f "$marker"
exit $status
