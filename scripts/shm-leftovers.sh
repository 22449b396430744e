#!/usr/bin/env bash
# What the test suite left in a shared-memory folder (/dev/shm), for
# scripts/test.sh, which runs it once every process of the suite has ended:
#
#   shm-leftovers.sh --list FOLDER     the folder's entries that this user owns
#   shm-leftovers.sh FOLDER < BEFORE   those of them that are new since BEFORE
#                                      (a --list taken before the suite) and
#                                      are the suite's
#
# One name a line, sorted.
#
# Other programs of the same user make files there meanwhile: on a musician's
# machine a JACK server and its clients run beside the suite. So a new entry is
# not the suite's
# - when it is named after a JACK server that is not one of the suite's: JACK
#   names its semaphores "jack_sem.<uid>_<server>_<client>" and its sockets
#   "jack_<server>_<uid>_<n>...", and the suite's servers are all named
#   "zv3-..." (tests/hosts/run_real_hosts.sh); a client of another server that
#   came and went may leave its semaphore behind;
# - when a process that still runs holds it open or has it mapped (or, for a
#   folder, something in it): the suite's processes have all ended, so that
#   process is another program's. JACK's shared files (the registry of
#   servers, the servers' segments, the metadata database) stay open in an
#   outside JACK server while it runs, and so do the files of a real-host
#   stage of another build running beside.
# Everything else new is the suite's, so a real leftover is still caught.
set -euo pipefail

own_entries() { # own_entries FOLDER
    find "$1" -mindepth 1 -maxdepth 1 -user "$(id -u)" -printf '%f\n' 2> /dev/null | sort
}

if [ "$#" -eq 2 ] && [ "$1" = --list ]; then
    own_entries "$2"
    exit 0
fi
if [ "$#" -ne 1 ]; then
    echo "usage: $0 --list FOLDER | $0 FOLDER < BEFORE" >&2
    exit 2
fi
folder=$(cd "$1" && pwd -P)

# The paths under the folder that running processes hold open or have mapped
# (of the processes this user may look into: another user's cannot have made
# this user's files).
held=$({
    find /proc/[0-9]*/fd -mindepth 1 -maxdepth 1 -lname "$folder/*" -printf '%l\n' 2> /dev/null || true
    cat /proc/[0-9]*/maps 2> /dev/null | awk -v prefix="$folder/" '
        { i = index($0, prefix); if (i > 0) { path = substr($0, i); sub(/ \(deleted\)$/, "", path); print path } }' || true
} | sort -u)

is_held() { # is_held NAME: the entry, or something in it, is held by a running process
    local path
    while IFS= read -r path; do
        case "$path" in
            "$folder/$1" | "$folder/$1"/*) return 0 ;;
        esac
    done <<< "$held"
    return 1
}

uid=$(id -u)
while IFS= read -r name; do
    case "$name" in
        "") continue ;;
        "jack_sem.${uid}_zv3-"* | "jack_zv3-"* | jack_db-*) ;;  # the suite's JACK servers; the metadata database
        jack_sem.* | jack_*) continue ;;                        # another JACK server's
    esac
    is_held "$name" || printf '%s\n' "$name"
done < <(comm -13 <(grep -v '^$' || true) <(own_entries "$folder"))
