# Debian 12 packages the build and the tests need. Sourced by setup.sh and test.sh.
ZV3_PACKAGES="g++ cmake ninja-build pkgconf juce-modules-source fst-dev libexpat1-dev libgtest-dev libbenchmark-dev
xvfb xauth amsynth dpf-plugins-vst zynaddsubfx-vst fonts-league-spartan ccache clang libclang-rt-14-dev
jackd2 libjack-jackd2-dev jalv ardour lv2-dev sordi xdotool groff python3-mido"

zv3_install_missing_packages() {
    local missing=""
    for p in $ZV3_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing missing packages:$missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -q
    # Through env: sudo drops the caller's DEBIAN_FRONTEND, and jackd2 would
    # stop the set-up with a question.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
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
