# Debian 12 packages the build and the tests need. Sourced by setup.sh and test.sh.
ZV3_PACKAGES="g++ cmake ninja-build pkgconf juce-modules-source fst-dev libexpat1-dev libgtest-dev libbenchmark-dev
xvfb xauth xdg-utils amsynth dpf-plugins-vst zynaddsubfx-vst fonts-league-spartan ccache clang libclang-rt-14-dev
jackd2 libjack-jackd2-dev jalv ardour lv2-dev sordi xdotool openbox groff python3-mido valgrind"

zv3_install_missing_packages() {
    local missing=""
    for p in $ZV3_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing missing packages:$missing"
    local sudo="" realtime_note=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    # jackd2 asks whether JACK may run with real-time priority (which adds the
    # user's group "audio" to the system's limits). The set-up answers no, as
    # the package's default does, and says so.
    case " $missing " in
        *" jackd2 "*)
            echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
            realtime_note=yes ;;
    esac
    # Through env: sudo drops the caller's DEBIAN_FRONTEND, and a package's
    # question would stop the set-up.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
    if [ -n "$realtime_note" ]; then
        echo "jackd2 is installed without real-time priority for JACK; to have it, run"
        echo "    sudo dpkg-reconfigure jackd2"
        echo "answer yes, and add yourself to the group audio (sudo adduser \"\$USER\" audio; log in again)."
    fi
}

zv3_configure() {
    zv3_configure_folder "$ZV3_ROOT/build" Release "$@"
}

# Configures the build folder $1 with the build type $2 and the options after them.
# Our own sources are compiled in batches (ZV3_UNITY_BUILD): from an empty compiler
# cache that about halves a build, most of which goes into reading the framework's
# headers again for every file.
zv3_configure_folder() {
    local folder="$1" type="$2"
    shift 2
    # ccache only hits across runs when the compile time macros are ignored.
    export CCACHE_SLOPPINESS=time_macros
    cmake -S "$ZV3_ROOT" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DZV3_UNITY_BUILD=ON "$@"
}
