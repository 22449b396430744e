#!/usr/bin/env bash
# Installs what is missing, builds both flavours in Release and installs the
# plug-ins into the user's plug-in folders and the factory data into the system.
set -euo pipefail
ZV3_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ZV3_ROOT/scripts/packages.sh"

zv3_install_missing_packages
zv3_configure
cmake --build "$ZV3_ROOT/build"

artefacts="$ZV3_ROOT/build"
mkdir -p "$HOME/.lv2" "$HOME/.vst" "$HOME/.vst3"
rm -rf "$HOME/.lv2/Zelvanto 3.lv2" "$HOME/.vst3/Zelvanto 3.vst3"
cp -r "$artefacts/Zelvanto3MidiFx_artefacts/Release/LV2/Zelvanto 3.lv2" "$HOME/.lv2/"
cp "$artefacts/Zelvanto3Instrument_artefacts/Release/VST/Zelvanto 3.so" "$HOME/.vst/"
cp -r "$artefacts/Zelvanto3Instrument_artefacts/Release/VST3/Zelvanto 3.vst3" "$HOME/.vst3/"

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo cmake --install "$ZV3_ROOT/build"
# The install writes its list of files into the build folder: keep that the
# user's, or the next build as the user cannot replace it.
if [ -n "$sudo" ] && [ -f "$ZV3_ROOT/build/install_manifest.txt" ]; then
    $sudo chown "$(id -u):$(id -g)" "$ZV3_ROOT/build/install_manifest.txt"
fi

echo "Installed: ~/.lv2/Zelvanto 3.lv2, ~/.vst/Zelvanto 3.so, ~/.vst3/Zelvanto 3.vst3"
