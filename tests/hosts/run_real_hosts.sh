#!/usr/bin/env bash
# The real-host stage (ctest "RealHosts"): the built plug-ins in hosts nobody here
# wrote, on a private JACK server with the dummy backend, their MIDI recorded
# with jack_midi_dump and checked.
#
#   jalv-loop       the LV2 in jalv, jack_transport as timebase master, Loop mode
#   jalv-freestyle  the same in Freestyle: notes on the grid
#   ardour-lv2      the LV2 in headless Ardour (ardour7-lua), Loop mode
#   ardour-vst2     the VST2 in headless Ardour, Loop mode
#   ardour-vst3     the VST3 in headless Ardour, Loop mode
#
# The hosts get an X server of the stage's own, which outlives them (see
# start_display).
#
# Each Loop run restores a saved state with a known loop (written by
# zv3_host_tool from the product's own code) and checks the recording against it:
# every note at its beat within one block, velocity and channel, every note-on
# ended, the loop repeating, nothing sounding after the stop. The recording also
# holds a MIDI clock of the transport (zv3_transport_clock for jalv, Ardour's own
# for Ardour), the yardstick the plug-in's notes are measured with. lv2_validate
# runs over the bundle; findings not in lv2_validate_known.txt fail the stage.
#
# usage: run_real_hosts.sh HOST_TOOL TRANSPORT_CLOCK LV2_BUNDLE VST2_BINARY VST3_BUNDLE FACTORY_DIR OUTPUT_DIR
#
#   ZV3_REAL_HOSTS_FAULT=shift-beat     expect the loop one beat later (must fail)
#   ZV3_REAL_HOSTS_FAULT=drop-note-off  play a loop with one note-off removed (must fail)
#   ZV3_REAL_HOSTS_ONLY="jalv-loop ..." run only these runs
#
# Every process started here is stopped by its own id when a run ends and, on
# any exit, by the trap; every wait is bounded. How every one of them ended is
# checked (exits.txt in the output): a crash or a hang at exit fails its run. Exit 77 (skip) only when a
# needed package is missing on a machine where it cannot be installed.

set -u
set -o pipefail

readonly SKIP=77
readonly HERE="$(cd "$(dirname "$0")" && pwd)"

if [ "$#" -ne 7 ]; then
    echo "usage: $0 HOST_TOOL TRANSPORT_CLOCK LV2_BUNDLE VST2_BINARY VST3_BUNDLE FACTORY_DIR OUTPUT_DIR" >&2
    exit 2
fi

readonly TOOL=$1 CLOCK=$2 LV2_BUNDLE=$3 VST2_BINARY=$4 VST3_BUNDLE=$5 FACTORY=$6 OUT=$7
readonly LV2_URI="https://zelvanto-software.org/plugins/zelvanto3-midi"
readonly VST_NAME="Zelvanto 3"

# The run: 150 BPM, a six-beat loop, the transport stopped at beat 16.5 (in the
# third pass, while two notes sound), 48 kHz, blocks of 256 frames.
readonly BPM=150 RATE=48000 BLOCK=256 LOOP_BEATS=6 STOP_BEAT=16.5
readonly LOOP="NOn:60:100:0|NOff:60:400|NOn:64:90:480|NOff:64:900|NOn:67:80:1440|NOff:67:2400|NOn:72:110:2880|NOff:72:3300|NOn:62:70:3840|NOn:65:75:3840|NOff:62:4700|NOff:65:4700|NOn:71:95:5040|NOff:71:5700"
readonly FAULT=${ZV3_REAL_HOSTS_FAULT:-}
readonly ONLY=${ZV3_REAL_HOSTS_ONLY:-}

say() { echo "[real hosts] $*"; }

# --- what the stage needs ----------------------------------------------------------

missing=""
need() { # need PACKAGE COMMAND...
    local package=$1; shift
    for c in "$@"; do
        if ! command -v "$c" > /dev/null 2>&1 && [ ! -x "$c" ]; then
            case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac
        fi
    done
}
need jackd2 jackd jack_midi_dump jack_transport jack_connect jack_lsp jack_wait
need jalv jalv
need ardour ardour7-lua /usr/lib/ardour7/ardour-vst-scanner /usr/lib/ardour7/ardour-vst3-scanner
need lv2-dev lv2_validate
need sordi sord_validate
need xvfb Xvfb
[ -n "$CLOCK" ] && [ -x "$CLOCK" ] || missing="$missing libjack-jackd2-dev"

if [ -n "$missing" ]; then
    if command -v apt-get > /dev/null 2>&1 && { [ "$(id -u)" -eq 0 ] || sudo -n true 2> /dev/null; }; then
        say "FAILED: missing packages:$missing. They can be installed here: scripts/test.sh installs them"
        say "(ZV3_PACKAGES in scripts/packages.sh); libjack-jackd2-dev also needs a new cmake configure."
        exit 1
    fi
    say "SKIPPED: missing packages:$missing, and this machine cannot install packages."
    exit $SKIP
fi

for f in "$TOOL" "$LV2_BUNDLE/manifest.ttl" "$VST2_BINARY" "$VST3_BUNDLE"; do
    [ -e "$f" ] || { say "FAILED: $f is missing: build the plug-ins and zv3_host_tool first"; exit 1; }
done

# --- processes -----------------------------------------------------------------------

# Every process this script starts, by id; JACK servers apart, as they stop first.
SERVER_PIDS=()
CLIENT_PIDS=()
OPEN_FDS=()
SERVER_NAME=""
DISPLAY_PID=""

# What each process is called in the report, and how every one of them ended:
# one line a process in $OUT/exits.txt. One that a signal ended (other than the
# TERM the stage sent it) crashed; one that did not end on TERM hung. Either
# goes into EXIT_PROBLEMS and fails the run it belongs to: a host that crashes
# while it closes loses whatever it had not written yet.
declare -A PID_NAME=()
EXIT_PROBLEMS=()

ended_by_signal() { # ended_by_signal STATUS: the status is that of a process a signal ended
    [ "$1" -gt 128 ] && [ "$1" -le $((128 + 64)) ] && kill -l $(($1 - 128)) > /dev/null 2>&1
}

# A JACK server is stopped before its clients. It handles SIGPIPE itself and,
# on our TERM, ends with it when a client leaves while it still writes to it
# ("Cannot write socket ... Broken pipe" in its log): that is its way of
# shutting down, not a crash. A host is never let off so.
is_server() { # is_server PID
    local p
    for p in "${SERVER_PIDS[@]}"; do [ "$p" = "$1" ] && return 0; done
    return 1
}

note_exit() { # note_exit PID STATUS SENT: SENT is what the stage sent it (none, TERM or KILL)
    local pid=$1 status=$2 sent=$3 name=${PID_NAME[$1]:-process $1} how
    if ended_by_signal "$status"; then
        how="ended by SIG$(kill -l $((status - 128)))"
    else
        how="exited with $status"
    fi
    echo "$name: $how (sent: $sent)" >> "$OUT/exits.txt"
    case "$sent:$status" in
        none:* | TERM:*)
            # A process may end with any status of its own, and on our TERM by
            # it: it is only a crash when another signal ended it.
            if ended_by_signal "$status" && ! { [ "$sent" = TERM ] && [ "$status" = 143 ]; } \
                && ! { [ "$sent" = TERM ] && [ "$status" = 141 ] && is_server "$pid"; }; then
                EXIT_PROBLEMS+=("$name $how")
            fi ;;
        KILL:*) EXIT_PROBLEMS+=("$name did not end within 10 s of TERM") ;;
    esac
    unset "PID_NAME[$pid]"
}

forget_pid() { # forget_pid PID: the process is reaped
    local keep=() p
    for p in "${SERVER_PIDS[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
    SERVER_PIDS=("${keep[@]}")
    keep=()
    for p in "${CLIENT_PIDS[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
    CLIENT_PIDS=("${keep[@]}")
}

stop_pid() { # stop_pid PID: TERM, up to 10 s, then KILL; reaps it and notes how it ended
    local pid=$1 i sent=none status
    if kill -0 "$pid" 2> /dev/null; then
        kill -TERM "$pid" 2> /dev/null && sent=TERM
        for ((i = 0; i < 100; ++i)); do
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2> /dev/null; then
            say "process $pid (${PID_NAME[$pid]:-?}) did not end on TERM; killing it"
            kill -KILL "$pid" 2> /dev/null
            sent=KILL
        fi
    fi
    wait "$pid" 2> /dev/null
    status=$?
    note_exit "$pid" $status $sent
    forget_pid "$pid"
}

stop_everything() {
    local p fd
    # The servers first: a JACK server in synchronous mode waits ten client
    # timeouts for every client that leaves before it, but none once it is gone.
    for p in "${SERVER_PIDS[@]}"; do stop_pid "$p"; done
    for p in "${CLIENT_PIDS[@]}"; do stop_pid "$p"; done
    for fd in "${OPEN_FDS[@]}"; do eval "exec $fd>&-"; done
    OPEN_FDS=()
    # The clients end after their server, so they leave their semaphores behind;
    # they carry the server's name, which no one uses while it is not running.
    # So do their sockets, and the server's own when a SIGPIPE ended it (below).
    if [ -n "$SERVER_NAME" ] && [ "$(timeout 10 jack_wait -c 2> /dev/null)" != running ]; then
        rm -f "/dev/shm/jack_sem.$(id -u)_${SERVER_NAME}_"* "/dev/shm/jack_${SERVER_NAME}_"*
    fi
    SERVER_NAME=""
    unset JACK_DEFAULT_SERVER
}

# What JACK leaves in /dev/shm once its servers and clients have ended: the
# user's metadata database, at a path built into the library (no setting moves
# it), which a server removes when it ends but every client makes again, even
# one that only asks whether a server runs, and so do clients that end after
# their server; and the machine's registry of servers, which the first server
# makes and none removes; and the shared memory of a server that a SIGPIPE
# ended while it shut down (see is_server), which the next server to start
# would remove. The stage removes them at its end when it made them: when they
# were not there before and nothing uses them (a JACK started meanwhile, by this
# user or another, would).
JACK_DB="/dev/shm/jack_db-$(id -u)"
readonly JACK_DB JACK_REGISTRY=/dev/shm/jack-shm-registry
JACK_DB_WAS_THERE=0 JACK_REGISTRY_WAS_THERE=0
[ -e "$JACK_DB" ] && JACK_DB_WAS_THERE=1
[ -e "$JACK_REGISTRY" ] && JACK_REGISTRY_WAS_THERE=1
jack_segments() { find /dev/shm -maxdepth 1 -user "$(id -u)" -name "jack-$(id -u)-*" -printf '%f\n' 2> /dev/null | sort; }
JACK_SEGMENTS_BEFORE=$(jack_segments)
readonly JACK_SEGMENTS_BEFORE

jack_in_use() { # jack_in_use PATH: a process of this user maps PATH, or some JACK server or client has its socket
    grep -q -F "$1" /proc/[0-9]*/maps 2> /dev/null \
        || [ -n "$(find /dev/shm -maxdepth 1 -type s -name 'jack_*' -print -quit 2> /dev/null)" ]
}

remove_own_jack_files() {
    if [ "$JACK_DB_WAS_THERE" = 0 ] && [ -d "$JACK_DB" ] && ! jack_in_use "$JACK_DB/"; then
        # Only the files JACK makes there: anything else keeps the folder.
        rm -f "$JACK_DB/metadata.db" "$JACK_DB/__db.001" "$JACK_DB/__db.002" "$JACK_DB/__db.003"
        rmdir "$JACK_DB" 2> /dev/null || say "$JACK_DB holds files JACK does not make; left as it is"
    fi
    local segment
    for segment in $(comm -13 <(printf '%s\n' "$JACK_SEGMENTS_BEFORE") <(jack_segments)); do
        grep -q -E "/dev/shm/$segment( \(deleted\))?\$" /proc/[0-9]*/maps 2> /dev/null || rm -f "/dev/shm/$segment"
    done
    if [ "$JACK_REGISTRY_WAS_THERE" = 0 ] && [ -O "$JACK_REGISTRY" ] && ! jack_in_use "$JACK_REGISTRY"; then
        rm -f "$JACK_REGISTRY"
    fi
}

WORK=""
cleanup() {
    stop_everything
    stop_display
    remove_own_jack_files
    [ -n "$WORK" ] && rm -rf "$WORK"
}
trap cleanup EXIT
trap 'say "interrupted"; exit 1' INT TERM HUP PIPE

# Processes are started directly (no wrapper such as timeout(1)), so the id kept
# is the process's own and a KILL reaches it; every wait on them is bounded.
process_name() { # process_name LOG CMD...: the command (past env and its settings) and its log
    local log=$1 word
    shift
    for word in "$@"; do
        case "$word" in env | *=*) ;; *) break ;; esac
    done
    echo "$(basename "$word") (${log#"$OUT"/})"
}

start_client() { # start_client LOG CMD...: in the background
    local log=$1; shift
    "$@" < /dev/null > "$log" 2>&1 &
    CLIENT_PIDS+=($!)
    LAST_PID=$!
    PID_NAME[$!]=$(process_name "$log" "$@")
}

start_client_reading() { # start_client_reading FD LOG CMD...: the same with stdin from FD
    local fd=$1 log=$2; shift 2
    # A background command's stdin is /dev/null unless it is given one itself.
    "$@" <&"$fd" > "$log" 2>&1 &
    CLIENT_PIDS+=($!)
    LAST_PID=$!
    PID_NAME[$!]=$(process_name "$log" "$@")
}

wait_for() { # wait_for SECONDS PID FILE REGEX: until FILE has a line matching REGEX
    local limit=$(( $1 * 10 )) pid=$2 file=$3 regex=$4 i
    for ((i = 0; i < limit; ++i)); do
        grep -q -E "$regex" "$file" 2> /dev/null && return 0
        kill -0 "$pid" 2> /dev/null || { grep -q -E "$regex" "$file" 2> /dev/null; return; }
        sleep 0.1
    done
    return 1
}

wait_exit() { # wait_exit SECONDS PID: the exit status of a process that should end by itself
    local limit=$(( $1 * 10 )) pid=$2 i status
    for ((i = 0; i < limit; ++i)); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
        stop_pid "$pid"
        return 124
    fi
    wait "$pid"
    status=$?
    note_exit "$pid" $status none
    forget_pid "$pid"
    return $status
}

# JACK keeps its servers in a registry of eight places per machine; a server that
# is killed outright leaves its place taken, and only a server of the same name
# frees it again. So the stage takes its names from a small pool: a crashed run
# holds at most these, and the next run frees them. A name in use (another run
# of this stage on the machine) is passed over. The test command's /dev/shm
# check knows the suite's JACK files by the "zv3-" in front of these names
# (scripts/shm-leftovers.sh).
readonly SERVER_POOL="zv3-hosts-1 zv3-hosts-2 zv3-hosts-3 zv3-hosts-4"

start_server() { # start_server RUNDIR: a JACK server of our own, dummy backend
    local dir=$1 name pid i
    export JACK_NO_START_SERVER=1
    for name in $SERVER_POOL; do
        [ "$(JACK_DEFAULT_SERVER=$name timeout 10 jack_wait -c 2> /dev/null)" = running ] && continue
        export JACK_DEFAULT_SERVER=$name
        # Synchronous (-S): every cycle waits for every client, so the transport
        # never skips a cycle on a busy machine. No ports: no output latency for a
        # host to compensate, so its output lines up with its transport.
        jackd -n "$name" -r -S -t 1000 -d dummy -C 0 -P 0 -r $RATE -p $BLOCK < /dev/null > "$dir/jackd.log" 2>&1 &
        pid=$!
        SERVER_PIDS+=($pid)
        PID_NAME[$pid]="jackd $name (${dir#"$OUT"/}/jackd.log)"
        for ((i = 0; i < 100; ++i)); do
            kill -0 $pid 2> /dev/null || break
            # Running, and ours: a server of the same name started meanwhile by
            # someone else would have made ours give up by now.
            if [ "$(timeout 10 jack_wait -c 2> /dev/null)" = running ] && sleep 0.2 && kill -0 $pid 2> /dev/null; then
                SERVER_NAME=$name
                return 0
            fi
            sleep 0.1
        done
        stop_pid $pid
        grep -q "already active" "$dir/jackd.log" || break
    done
    say "no JACK server could be started: see $dir/jackd.log"
    unset JACK_DEFAULT_SERVER
    return 1
}

wait_ports() { # wait_ports SECONDS PORT...: until every port exists
    local limit=$(( $1 * 10 )) i p ports ok
    shift
    for ((i = 0; i < limit; ++i)); do
        ports=$(timeout 10 jack_lsp 2> /dev/null)
        ok=1
        for p in "$@"; do grep -q -x -F "$p" <<< "$ports" || ok=0; done
        [ $ok = 1 ] && return 0
        sleep 0.1
    done
    return 1
}

# The plug-ins open a connection to an X server when they load, whether the
# host shows their windows or not, and the framework takes display :0 when
# DISPLAY is unset. When that server goes away under a host (on a busy machine
# the X server of a test beside on :0 ends; a shared one may reset), Xlib ends
# the host with exit(1) from the plug-in's message thread, and Ardour's session
# tool then often crashes in that exit: its engine still runs the plug-in on
# the process thread while the exit destroys the tempo map that reads (SIGSEGV
# in TempoMap::metric_at under VST3Plugin::connect_and_run). So the hosts get
# an X server of the stage's own, which does not reset and ends after them.
start_display() { # start_display: DISPLAY names the stage's own X server
    local i
    Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1280x1024x24 < /dev/null > "$OUT/xvfb.display" 2> "$OUT/xvfb.log" &
    DISPLAY_PID=$!
    PID_NAME[$DISPLAY_PID]="Xvfb (xvfb.log)"
    for ((i = 0; i < 100; ++i)); do
        if grep -q -E '^[0-9]+$' "$OUT/xvfb.display" 2> /dev/null; then
            export DISPLAY=":$(head -1 "$OUT/xvfb.display")"
            return 0
        fi
        kill -0 $DISPLAY_PID 2> /dev/null || break
        sleep 0.1
    done
    return 1
}

stop_display() {
    [ -n "$DISPLAY_PID" ] || return 0
    stop_pid "$DISPLAY_PID"
    DISPLAY_PID=""
    unset DISPLAY
}

# --- set-up --------------------------------------------------------------------------

started=$(date +%s)
rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zv3-real-hosts.XXXXXX")

# Nothing of the real user's: home, settings, caches and the plug-ins' own data.
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
cp -r "$FACTORY" "$WORK/factory"
export ZELVANTO3_DATA_DIR="$WORK/factory"
unset JACK_DEFAULT_SERVER
start_display || { say "FAILED: the stage's X server did not start: see $OUT/xvfb.log"; exit 1; }

RESULTS=()
FAILED=0
result() { # result RUN STATUS TEXT: after the run's processes ended; a crash or hang among them fails it
    local run=$1 status=$2 text=$3 problem
    stop_everything
    if [ "${#EXIT_PROBLEMS[@]}" -gt 0 ]; then
        [ "$status" = PASS ] && text="$text; but at exit:" || text="$text; also at exit:"
        status=FAIL
        for problem in "${EXIT_PROBLEMS[@]}"; do text="$text $problem;"; done
        text="${text%;} (see $OUT/exits.txt)"
        EXIT_PROBLEMS=()
    fi
    RESULTS+=("$(printf '%-15s %-7s %s' "$run" "$status" "$text")")
    [ "$status" = FAIL ] && FAILED=1
    say "$run: $status $text"
}

selected() { [ -z "$ONLY" ] || [[ " $ONLY " == *" $1 "* ]]; }

# The states. With the drop-note-off fault the plug-ins get a loop without the
# note-off of 67 while the check still expects the whole loop.
played_loop=$LOOP
[ "$FAULT" = drop-note-off ] && played_loop=${LOOP/|NOff:67:2400/}
check_args=()
[ "$FAULT" = shift-beat ] && check_args=(--shift-beats 1)
[ -n "$FAULT" ] && say "DELIBERATE FAULT: $FAULT (the stage must fail)"

timeout 60 "$TOOL" state "$WORK/fx-loop" fx 0 $LOOP_BEATS "$played_loop" > "$OUT/state.log" 2>&1 \
    && timeout 60 "$TOOL" state "$WORK/fx-freestyle" fx 1 $LOOP_BEATS >> "$OUT/state.log" 2>&1 \
    && timeout 60 "$TOOL" state "$WORK/instrument-loop" instrument 0 $LOOP_BEATS "$played_loop" >> "$OUT/state.log" 2>&1 \
    || { say "FAILED: zv3_host_tool could not write the states:"; cat "$OUT/state.log"; exit 1; }

check() { # check RUN MODE [NOTE]: the recording of RUN against the loop or the grid
    local run=$1 mode=$2 note=${3:-} dir="$OUT/$1"
    local args=("$dir/dump.txt" "$mode" $RATE $BPM $BLOCK $LOOP_BEATS)
    [ "$mode" = loop ] && args+=("$LOOP" "${check_args[@]}")
    if timeout 60 "$TOOL" check "${args[@]}" > "$dir/check.txt" 2>&1; then
        result "$run" PASS "$(grep -m1 -E 'note-ons' "$dir/check.txt" | sed 's/^ *//')$note"
    else
        result "$run" FAIL "see $dir/check.txt"
        sed 's/^/    /' "$dir/check.txt"
    fi
}

# --- lv2_validate --------------------------------------------------------------------

validate_lv2() {
    local dir="$WORK/validate" report="$OUT/lv2_validate.txt" findings unknown
    # sord_validate cannot read files whose path holds a space ("Zelvanto 3.lv2"):
    # it reports nothing for them. Copy the descriptions to a plain name.
    mkdir -p "$dir/zelvanto3.lv2" "$dir/preset.lv2"
    cp "$LV2_BUNDLE"/*.ttl "$dir/zelvanto3.lv2/"
    cp "$WORK/fx-loop/lv2/zv3-host-test.lv2"/*.ttl "$dir/preset.lv2/"
    (cd "$dir" && timeout 60 lv2_validate zelvanto3.lv2/*.ttl preset.lv2/*.ttl) > "$report" 2>&1

    if ! grep -q -E '^Found [0-9]+ errors' "$report"; then
        result lv2_validate FAIL "did not run: see $report"
        return
    fi

    # One line a finding: message | property | object, blank nodes as "_".
    findings=$(awk '
        function flush() { if (msg != "") { print msg " | " prop " | " obj } msg = "" }
        /^error: / { flush(); msg = substr($0, 8); n = 0; next }
        /^Found / { flush(); next }
        msg != "" && /^ +[^ ]/ { sub(/^ +/, ""); n++; line[n] = $0; if (n >= 2) { prop = line[n - 1]; obj = line[n] } }
        END { flush() }' "$report" | sed -E 's/\| b[0-9]+$/| _/' | sort)
    printf '%s\n' "$findings" > "$OUT/lv2_validate_findings.txt"

    unknown=$(grep -v -x -F -f <(grep -v '^#' "$HERE/lv2_validate_known.txt") <<< "$findings" | grep -v '^$')
    if [ -n "$unknown" ]; then
        result lv2_validate FAIL "new findings (not among the known ones):"
        sed 's/^/    /' <<< "$unknown"
    else
        result lv2_validate PASS "$(grep -E '^Found' "$report")"
    fi
}

# --- jalv ----------------------------------------------------------------------------

run_jalv() { # run_jalv RUN STATEBUNDLE MODE
    local run=$1 bundle=$2 mode=$3 dir="$OUT/$1" tfd jfd jalv_pid clock_pid
    mkdir -p "$dir"
    start_server "$dir" || { result "$run" FAIL "no JACK server"; stop_everything; return; }

    # jack_transport and jalv read commands from stdin and end at its end: each
    # gets a pipe that this script holds open (read-write, so opening it does
    # not wait for the other side).
    mkfifo "$dir/transport.fifo" "$dir/jalv.fifo"
    exec {tfd}<> "$dir/transport.fifo"
    exec {jfd}<> "$dir/jalv.fifo"
    OPEN_FDS+=($tfd $jfd)

    start_client_reading $tfd "$dir/transport.log" jack_transport
    printf 'master\ntempo %s\nlocate 0\n' $BPM >&$tfd

    start_client_reading $jfd "$dir/jalv.log" env LV2_PATH="$(dirname "$LV2_BUNDLE")" \
        jalv -x -n zv3 -l "$bundle" "$LV2_URI"
    jalv_pid=$LAST_PID

    start_client "$dir/clock.log" "$CLOCK" zv3clock $BPM --stop-beat $STOP_BEAT
    clock_pid=$LAST_PID
    start_client "$dir/dump.txt" jack_midi_dump -a zv3dump

    if ! wait_ports 30 zv3:out zv3clock:out zv3dump:input; then
        result "$run" FAIL "jalv, the clock or the recorder did not come up: see $dir/jalv.log"
        stop_everything
        return
    fi
    timeout 10 jack_connect zv3:out zv3dump:input && timeout 10 jack_connect zv3clock:out zv3dump:input \
        || { result "$run" FAIL "could not connect the recorder"; stop_everything; return; }

    printf 'play\n' >&$tfd
    if ! wait_for 40 "$clock_pid" "$dir/clock.log" '^stopped'; then
        result "$run" FAIL "the transport did not stop: see $dir/transport.log"
        stop_everything
        return
    fi
    sleep 0.5   # whatever the plug-in sends after the stop
    kill -0 "$jalv_pid" 2> /dev/null || { result "$run" FAIL "jalv ended early: see $dir/jalv.log"; stop_everything; return; }
    stop_everything
    check "$run" "$mode"
}

# --- Ardour --------------------------------------------------------------------------

run_ardour() { # run_ardour RUN TYPE PLUGIN: TYPE is LV2, LXVST or VST3
    local run=$1 type=$2 plugin=$3 dir="$OUT/$1" pid
    mkdir -p "$dir"
    local -a setting=(env ZV3_SESSION_DIR="$WORK/$run-session" ZV3_PLUGIN="$plugin" ZV3_PLUGIN_TYPE="$type"
                      ZV3_BPM=$BPM ZV3_STOP_BEAT=$STOP_BEAT ZV3_JACK_CLIENT=zv3ardour ZV3_GO_FILE="$dir/go"
                      LV2_PATH="$(dirname "$LV2_BUNDLE"):$WORK/fx-loop/lv2"
                      LXVST_PATH="$(dirname "$VST2_BINARY")" VST3_PATH="$(dirname "$VST3_BUNDLE")")

    # The saved state reaches the session through a preset. Ardour 7.3 stops
    # responding when it loads a VST3 preset of a JUCE plug-in (JUCE's
    # setComponentState calls back restartComponent, and Ardour waits there for
    # itself), so the VST3's state goes into the saved session as the plug-in's
    # chunk instead, just as a session Ardour saved itself carries it.
    if [ "$type" = VST3 ]; then
        setting+=(ZV3_CHUNK_FILE="$WORK/instrument-loop/vst3-chunk.b64")
    else
        setting+=(ZV3_PRESET="ZV3 host test")
    fi
    # VST2 parameter 88, "Loop Length", shows the state arrived: 6 beats of 1 to 128.
    [ "$type" = LXVST ] && setting+=(ZV3_EXPECT_PARAM="88:$(awk "BEGIN { print ($LOOP_BEATS - 1) / 127 }")")

    start_client "$dir/create.log" "${setting[@]}" ZV3_ARDOUR_STEP=create ardour7-lua "$HERE/ardour_run.lua"
    pid=$LAST_PID
    if ! wait_exit 60 "$pid" || ! grep -q '^SAVED' "$dir/create.log"; then
        result "$run" FAIL "Ardour could not make the session: $(grep -m1 '^FAILED' "$dir/create.log")"
        return
    fi

    # JACK 1.9.21 now and then garbles the requests Ardour sends while it loads
    # a session under load ("CheckRead error", "Unknown request" in the server's
    # log) and drops Ardour. That is no fault of the plug-in: one more attempt on
    # a fresh server, said in the result.
    local attempt status note=""
    for attempt in 1 2; do
        ardour_play "$run" "$dir" "${setting[@]}"
        status=$?
        [ $status = 2 ] && [ $attempt = 1 ] || break
        say "$run: the JACK server dropped Ardour (see $dir/jackd-1.log); once more"
        note="; second attempt, JACK dropped Ardour in the first"
        for f in play jackd; do mv "$dir/$f.log" "$dir/$f-1.log"; done
        mv "$dir/dump.txt" "$dir/dump-1.txt"
        rm -f "$dir/go"
    done
    [ $status = 0 ] || { result "$run" FAIL "$PLAY_PROBLEM"; return; }
    check "$run" loop "; $(grep -m1 '^SAVED' "$dir/create.log" | sed 's/^SAVED (\(.*\))$/\1/')$note"
}

jack_dropped_host() { # jack_dropped_host DIR: the JACK server garbled the host's requests and dropped it
    grep -q -E 'JACK HALTED|Engine halted' "$1/play.log" && grep -q -E 'CheckRead error|Unknown request' "$1/jackd.log"
}

ardour_play() { # ardour_play RUN DIR SETTING...: 0 played, 1 failed, 2 JACK dropped Ardour
    local run=$1 dir=$2 pid ports out clock
    shift 2
    PLAY_PROBLEM=""

    start_server "$dir" || { PLAY_PROBLEM="no JACK server"; stop_everything; return 1; }
    start_client "$dir/dump.txt" jack_midi_dump -a zv3dump
    start_client "$dir/play.log" "$@" ZV3_ARDOUR_STEP=play ardour7-lua -X "$HERE/ardour_run.lua"
    pid=$LAST_PID

    if ! wait_for 60 "$pid" "$dir/play.log" '^(READY|FAILED)' || ! grep -q '^READY' "$dir/play.log"; then
        PLAY_PROBLEM="Ardour did not load the session: $(grep -m1 -E '^FAILED|HALTED' "$dir/play.log")"
        stop_everything
        jack_dropped_host "$dir" && return 2
        return 1
    fi
    ports=$(grep -m1 '^READY' "$dir/play.log" | sed 's/^READY //')
    out=${ports%%|*}
    clock=${ports#*|}
    if ! wait_ports 20 "$out" "$clock" zv3dump:input \
        || ! timeout 10 jack_connect "$out" zv3dump:input || ! timeout 10 jack_connect "$clock" zv3dump:input; then
        PLAY_PROBLEM="could not connect the recorder to $out and $clock"
        stop_everything
        jack_dropped_host "$dir" && return 2
        return 1
    fi

    touch "$dir/go"
    if ! wait_for 40 "$pid" "$dir/play.log" '^(DONE|FAILED)' || ! grep -q '^DONE' "$dir/play.log"; then
        PLAY_PROBLEM="the run did not finish: $(grep -m1 -E '^FAILED|HALTED' "$dir/play.log")"
        stop_everything
        jack_dropped_host "$dir" && return 2
        return 1
    fi
    sleep 0.3
    stop_everything
    return 0
}

# --- the runs ------------------------------------------------------------------------

selected lv2_validate && validate_lv2

selected jalv-loop && run_jalv jalv-loop "$WORK/fx-loop/lv2/zv3-host-test.lv2" loop

if selected jalv-freestyle; then
    if timeout 60 "$TOOL" freestyle-probe "$WORK/fx-freestyle/state.bin" > "$OUT/freestyle-probe.txt" 2>&1; then
        run_jalv jalv-freestyle "$WORK/fx-freestyle/lv2/zv3-host-test.lv2" freestyle
    elif [ $? -eq 3 ]; then
        result jalv-freestyle SKIPPED "Freestyle is not built yet: the processor itself makes no notes in Freestyle"
    else
        result jalv-freestyle FAIL "the Freestyle probe failed: see $OUT/freestyle-probe.txt"
    fi
fi

if selected ardour-lv2 || selected ardour-vst2 || selected ardour-vst3; then
    # Ardour knows VST2 and VST3 plug-ins only from its scanners' cache, which
    # must describe the file just built.
    mkdir -p "$XDG_CONFIG_HOME/ardour7/presets"
    cp "$WORK/instrument-loop/vst-"* "$XDG_CONFIG_HOME/ardour7/presets/"
    scan_ok=1
    env LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst-scanner -f "$VST2_BINARY" \
        > "$OUT/vst-scan.log" 2>&1 || scan_ok=0
    env LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$VST3_BUNDLE" \
        >> "$OUT/vst-scan.log" 2>&1 || scan_ok=0

    selected ardour-lv2 && run_ardour ardour-lv2 LV2 "$LV2_URI"
    if [ $scan_ok = 1 ]; then
        selected ardour-vst2 && run_ardour ardour-vst2 LXVST "$VST_NAME"
        selected ardour-vst3 && run_ardour ardour-vst3 VST3 "$VST_NAME"
    else
        result ardour-vst FAIL "Ardour's scanners failed: see $OUT/vst-scan.log"
    fi
fi

# --- summary -------------------------------------------------------------------------

stop_everything
stop_display
[ "${#EXIT_PROBLEMS[@]}" -gt 0 ] && result processes FAIL "outside any run"

say "summary ($(( $(date +%s) - started )) s; recordings and logs in $OUT):"
printf '    %s\n' "${RESULTS[@]}"
exit $FAILED
