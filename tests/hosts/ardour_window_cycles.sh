#!/usr/bin/env bash
# The plug-in's window in Ardour's GUI under a window manager, as a person uses
# it: open it from the mixer strip, click in it, close it with the frame's close
# button about a second later; many times over, for the VST3 and for the VST2.
# Ardour must still run at the end, and its log must hold no X error.
#
# Ardour's X error handler is GTK's, which ends the program on any X error, also
# on one that arrives on the plug-in's own X connection; a window that closes
# meets such errors now and then (see the README, "X errors").
#
# usage: ardour_window_cycles.sh VST2_BINARY VST3_BUNDLE OUTPUT_DIR [CYCLES]
#
#   CYCLES                        open-click-close cycles per format (100)
#   ZV3_WINDOW_CYCLES_ONLY="VST3"  only these formats (VST3, LXVST)
#
# Everything runs on an Xvfb of its own with openbox, with a home folder of its
# own: nothing of the user's display or files is touched. Ardour uses its dummy
# audio backend. Every process started here is ended by its own id; every wait
# is bounded. Exit 77 (skip) when a needed program is missing.

set -u
set -o pipefail

readonly SKIP=77
readonly HERE="$(cd "$(dirname "$0")" && pwd)"

if [ "$#" -lt 3 ] || [ "$#" -gt 4 ]; then
    echo "usage: $0 VST2_BINARY VST3_BUNDLE OUTPUT_DIR [CYCLES]" >&2
    exit 2
fi

readonly VST2_BINARY=$1 VST3_BUNDLE=$2 OUT=$3 CYCLES=${4:-100}
readonly ONLY=${ZV3_WINDOW_CYCLES_ONLY:-VST3 LXVST}
readonly VST_NAME="Zelvanto 3"

say() { echo "[ardour window] $*"; }

missing=""
for c in Xvfb openbox xdotool xwininfo xprop ardour ardour7-lua \
         /usr/lib/ardour7/ardour-vst-scanner /usr/lib/ardour7/ardour-vst3-scanner; do
    command -v "$c" > /dev/null 2>&1 || [ -x "$c" ] || missing="$missing $c"
done
if [ -n "$missing" ]; then
    say "SKIPPED: missing:$missing (packages xvfb, openbox, xdotool, x11-utils, ardour)"
    exit $SKIP
fi
for f in "$VST2_BINARY" "$VST3_BUNDLE"; do
    [ -e "$f" ] || { say "FAILED: $f is missing: build the plug-ins first"; exit 1; }
done

# --- processes -----------------------------------------------------------------------

PIDS=()
declare -A PID_NAME=()

start() { # start NAME LOG CMD...: in the background, its id in LAST_PID
    local name=$1 log=$2
    shift 2
    "$@" < /dev/null > "$log" 2>&1 &
    LAST_PID=$!
    PIDS+=($LAST_PID)
    PID_NAME[$LAST_PID]=$name
}

wait_until() { # wait_until TENTHS CMD...: until CMD succeeds, at most TENTHS tenths of a second
    local limit=$1 i
    shift
    for ((i = 0; i < limit; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

process_gone() { ! kill -0 "$1" 2> /dev/null; }

stop_pid() { # stop_pid PID: TERM, up to 10 s, then KILL; says how it ended
    local pid=$1 sent=none status keep=() p
    if ! process_gone "$pid"; then
        kill -TERM "$pid" 2> /dev/null && sent=TERM
        if ! wait_until 100 process_gone "$pid"; then
            kill -KILL "$pid" 2> /dev/null
            sent=KILL
        fi
    fi
    wait "$pid" 2> /dev/null
    status=$?
    echo "${PID_NAME[$pid]:-$pid}: exit status $status (sent: $sent)" >> "$OUT/exits.txt"
    for p in "${PIDS[@]}"; do [ "$p" = "$pid" ] || keep+=("$p"); done
    PIDS=("${keep[@]}")
    LAST_STATUS=$status
}

WORK=""
cleanup() {
    local p i
    # The last started first: Ardour before the window manager before the X server.
    for ((i = ${#PIDS[@]} - 1; i >= 0; --i)); do stop_pid "${PIDS[$i]}"; done
    [ -n "$WORK" ] && rm -rf "$WORK"
}
trap cleanup EXIT
trap 'say "interrupted"; exit 1' INT TERM HUP

# --- set-up --------------------------------------------------------------------------

rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zv3-ardour-window.XXXXXX")

export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"

# An X server of our own, on a display number it picks itself.
start Xvfb "$OUT/xvfb.log" Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp
# -displayfd writes the number to its stdout, which is the log.
if ! wait_until 100 grep -q -E '^[0-9]+$' "$OUT/xvfb.log"; then
    say "FAILED: Xvfb did not start: see $OUT/xvfb.log"
    exit 1
fi
export DISPLAY=":$(grep -m1 -E '^[0-9]+$' "$OUT/xvfb.log")"
start openbox "$OUT/openbox.log" openbox
manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; }
wait_until 100 manager_runs || { say "FAILED: openbox did not start: see $OUT/openbox.log"; exit 1; }

# The built plug-ins alone in Ardour's search paths, known to its scanners' cache.
readonly VST2_DIR=$(dirname "$VST2_BINARY") VST3_DIR=$(dirname "$VST3_BUNDLE")
env LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst-scanner -f "$VST2_BINARY" \
    > "$OUT/vst-scan.log" 2>&1 \
    && env LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -f "$VST3_BUNDLE" \
    >> "$OUT/vst-scan.log" 2>&1 \
    || { say "FAILED: Ardour's scanners failed: see $OUT/vst-scan.log"; exit 1; }

# Ardour's settings: past its first-run wizard (.a7), the dummy audio backend
# started without asking, plug-ins only from the build.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
    <Option name="conceal-vst2-if-vst3-exists" value="0"/>
    <Option name="plugin-path-vst" value=""/>
    <Option name="plugin-path-lxvst" value="$VST2_DIR"/>
    <Option name="plugin-path-vst3" value="$VST3_DIR"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# --- one format ----------------------------------------------------------------------

RESULTS=()
FAILED=0

# Where the window's frame has its close button: openbox's title bar is above
# the window (frame extents left, right, top, bottom), the button 11 pixels in
# from the frame's right edge and 10 down from its top.
geometry_of() { # geometry_of WINDOW: "x y width" of its inside, on the screen
    timeout 10 xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                                      /Width:/ { w = $2 } END { if (w != "") print x, y, w }'
}

close_button_of() { # close_button_of WINDOW: "x y"
    local w=$1 x y width l r t b
    read -r x y width <<< "$(geometry_of "$w")"
    read -r l r t b < <(timeout 10 xprop -id "$w" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    [ -n "$width" ] && [ -n "$t" ] && echo "$((x + width + r - 11)) $((y - t + 10))"
}

# The plug-in's window: Ardour names it after the track, the plug-in and its maker.
plugin_window() { xdotool search --onlyvisible --name "^zv3: $VST_NAME \\(by" 2> /dev/null | head -1; }
# A window that the search passes while it comes or goes can make it come back
# empty now and then: the window is taken once found, and is closed once the X
# server no longer shows that window.
find_plugin_window() { PLUGIN_WINDOW=$(plugin_window); [ -n "$PLUGIN_WINDOW" ]; }
window_closed() { ! timeout 10 xwininfo -id "$1" 2> /dev/null | grep -q 'Map State: IsViewable'; }
session_window() { xdotool search --onlyvisible --name "zv3 - Ardour" > /dev/null 2>&1; }
visible_windows() { # for the log: the names of the windows on the screen
    local w
    echo "windows on the screen:"
    for w in $(xdotool search --onlyvisible --name '.' 2> /dev/null); do echo "    $(xdotool getwindowname "$w")"; done
}

# In the mixer (Ardour's own layout on a 1280 x 1024 screen) the track's strip
# lists the plug-in first in its processor box; a double click opens its window.
readonly PROCESSOR_ENTRY="331 215"
# In the plug-in's own window, which lies below the 34-pixel bar of the window
# Ardour opens for it: its background above the product name, and its "Gain"
# knob.
readonly ARDOUR_BAR=34
readonly CLICKS=("700 100" "249 154")

run_format() { # run_format TYPE
    local type=$1 dir="$OUT/$1" pid cycle w x y wx wy width problem="" attempt
    mkdir -p "$dir"

    # The session, made with Ardour's headless tool (the real-host stage's script),
    # once: a crash there fails the run, as in the real-host stage.
    env ZV3_SESSION_DIR="$WORK/$type-session" ZV3_PLUGIN="$VST_NAME" ZV3_PLUGIN_TYPE="$type" ZV3_BPM=120 \
        LXVST_PATH="$VST2_DIR" VST3_PATH="$VST3_DIR" ZV3_ARDOUR_STEP=create \
        timeout 120 ardour7-lua "$HERE/ardour_run.lua" > "$dir/create.log" 2>&1
    if ! grep -q '^SAVED' "$dir/create.log" || [ ! -e "$WORK/$type-session/zv3.ardour" ]; then
        RESULTS+=("$type FAIL: Ardour could not make the session (see $dir/create.log)")
        FAILED=1
        return
    fi

    start "ardour $type" "$dir/ardour.log" ardour -n -a "$WORK/$type-session/zv3.ardour"
    pid=$LAST_PID
    if ! wait_until 1200 session_window; then
        problem="the session's window did not appear"
    else
        sleep 2
        xdotool key alt+m   # the mixer
        sleep 2
    fi

    for ((cycle = 1; cycle <= CYCLES; ++cycle)); do
        [ -z "$problem" ] || break
        # A busy Ardour now and then takes the two clicks for two single ones.
        read -r x y <<< "$PROCESSOR_ENTRY"
        PLUGIN_WINDOW=""
        for attempt in 1 2 3; do
            xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
            wait_until 50 find_plugin_window && break
            process_gone "$pid" && break
            echo "cycle $cycle: no window after double click $attempt" >> "$dir/cycles.txt"
        done
        w=$PLUGIN_WINDOW
        if [ -z "$w" ]; then
            ! process_gone "$pid" && problem="cycle $cycle: the plug-in's window did not open" \
                                  || problem="cycle $cycle: Ardour ended"
            visible_windows >> "$dir/cycles.txt"
            break
        fi
        sleep 0.5
        read -r x y <<< "${CLICKS[$((cycle % ${#CLICKS[@]}))]}"
        read -r wx wy width <<< "$(geometry_of "$w")"
        if [ -z "$width" ]; then
            problem="cycle $cycle: the plug-in's window went before the click"
            break
        fi
        xdotool mousemove "$((wx + x))" "$((wy + ARDOUR_BAR + y))" click 1
        sleep 1
        read -r x y <<< "$(close_button_of "$w")"
        if [ -z "$y" ]; then
            problem="cycle $cycle: the plug-in's window has no frame"
            break
        fi
        xdotool mousemove "$x" "$y" click 1
        if ! wait_until 100 window_closed "$w"; then
            ! process_gone "$pid" && problem="cycle $cycle: the plug-in's window did not close" \
                                  || problem="cycle $cycle: Ardour ended"
            break
        fi
        sleep 0.3
        process_gone "$pid" && { problem="cycle $cycle: Ardour ended"; break; }
        echo "cycle $cycle: window $w opened, clicked and closed" >> "$dir/cycles.txt"
    done

    if [ -z "$problem" ] && process_gone "$pid"; then
        problem="Ardour ended after the last cycle"
    fi
    if grep -q -E 'X Window System error|BadWindow|BadDrawable|BadMatch' "$dir/ardour.log"; then
        problem="${problem:+$problem; }X error in $dir/ardour.log: $(grep -m1 -E 'The error was' "$dir/ardour.log")"
    fi
    stop_pid "$pid"
    if [ -z "$problem" ]; then
        RESULTS+=("$type PASS: $CYCLES cycles of open, click and close; Ardour still ran at the end")
    else
        RESULTS+=("$type FAIL: $problem (see $dir)")
        FAILED=1
    fi
}

for type in $ONLY; do
    run_format "$type"
done

say "summary (logs in $OUT):"
printf '    %s\n' "${RESULTS[@]}"
exit $FAILED
