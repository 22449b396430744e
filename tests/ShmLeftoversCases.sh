#!/usr/bin/env bash
# The /dev/shm check of scripts/test.sh (scripts/shm-leftovers.sh), on a folder
# of its own standing in for /dev/shm: what the suite's processes leave there
# is reported; what another program of the same user makes meanwhile (a JACK
# server and its clients beside the suite, on a musician's machine) is not.
#
# usage: ShmLeftoversCases.sh CHECK WORK
set -u

if [ "$#" -ne 2 ]; then
    echo "usage: $0 CHECK WORK" >&2
    exit 2
fi
readonly CHECK=$1 WORK=$2
uid=$(id -u)
readonly uid

HOLDERS=()
cleanup() {
    local pid
    for pid in "${HOLDERS[@]}"; do
        kill "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

rm -rf "$WORK"
shm="$WORK/shm"
mkdir -p "$shm"

# hold PATH: a process outside the suite that keeps PATH open while it runs.
hold() {
    sleep 600 3< "$1" &
    HOLDERS+=($!)
}

# Before the suite: the user's own entries, and an outside JACK server's.
touch "$shm/was-there-before" "$shm/jack_sem.${uid}_studio_system"
before=$("$CHECK" --list "$shm")

# The suite's own leftovers: a file of a test, the files named after one of its
# JACK servers, and JACK's shared files that nothing holds any more.
expected=("jack-${uid}-7" "jack_db-${uid}" "jack_sem.${uid}_zv3-hosts-1_zv3ardour" "jack_zv3-hosts-2_${uid}_0"
          "left-by-a-test")
touch "$shm/left-by-a-test" "$shm/jack_sem.${uid}_zv3-hosts-1_zv3ardour" "$shm/jack_zv3-hosts-2_${uid}_0" \
      "$shm/jack-${uid}-7"
mkdir "$shm/jack_db-${uid}"
touch "$shm/jack_db-${uid}/metadata.db"

# An outside JACK server named studio and its clients, made meanwhile: its
# semaphores and sockets carry its name, held or not (a client that came and
# went); the shared registry, its segments and a folder of its (JACK1 keeps
# one a user) are held open by the server while it runs.
touch "$shm/jack_sem.${uid}_studio_jack_lsp" "$shm/jack_sem.${uid}_studio_freewheel" \
      "$shm/jack_studio_${uid}_0" "$shm/jack_studio_${uid}_0_jack_wait" \
      "$shm/jack-shm-registry" "$shm/jack-${uid}-0" "$shm/jack-${uid}-1"
mkdir -p "$shm/jack-${uid}/studio"
touch "$shm/jack-${uid}/studio/jack-ack-fifo"
for held in jack-shm-registry "jack-${uid}-0" "jack-${uid}-1" "jack-${uid}/studio/jack-ack-fifo"; do
    hold "$shm/$held"
done
# Another program's file, held open while it runs; and the semaphore of a
# JACK server of the real-host stage of another build, running beside.
touch "$shm/another-program" "$shm/jack_sem.${uid}_zv3-hosts-4_zv3ardour"
hold "$shm/another-program"
hold "$shm/jack_sem.${uid}_zv3-hosts-4_zv3ardour"

actual=$("$CHECK" "$shm" <<< "$before")
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
    echo "FAILED: the check reported:"
    printf '%s\n' "$actual" | sed 's/^/    /'
    echo "where the suite's own leftovers are:"
    printf '%s\n' "$wanted" | sed 's/^/    /'
    diff <(printf '%s\n' "$wanted") <(printf '%s\n' "$actual") | sed 's/^/    /'
    exit 1
fi

# Once the outside processes have ended, what they left and nothing holds is
# counted again, but for the files named after the other server.
for pid in "${HOLDERS[@]}"; do
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
done
HOLDERS=()
actual=$("$CHECK" "$shm" <<< "$before")
wanted=$(printf '%s\n' "${expected[@]}" jack-shm-registry "jack-${uid}-0" "jack-${uid}-1" "jack-${uid}" another-program \
                "jack_sem.${uid}_zv3-hosts-4_zv3ardour" | sort)
if [ "$actual" != "$wanted" ]; then
    echo "FAILED: with the outside processes ended, the check reported:"
    printf '%s\n' "$actual" | sed 's/^/    /'
    echo "where it should report:"
    printf '%s\n' "$wanted" | sed 's/^/    /'
    exit 1
fi
echo "PASSED"
