#!/usr/bin/env bash
# The main job: installs what is missing, builds EMBRAX.vst3 and installs it
# into ~/.vst3, where VST3 hosts on Linux look for plug-ins.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${EMBRAX_BUILD_DIR:-$root/build}"
jobs="${EMBRAX_JOBS:-$(nproc)}"

"$root/scripts/install-dependencies.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target EMBRAX_VST3 --parallel "$jobs"

vst3="$build/EMBRAX_artefacts/Release/VST3/EMBRAX.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/EMBRAX.vst3.new"
cp -R "$vst3" "$HOME/.vst3/EMBRAX.vst3.new"
rm -rf "$HOME/.vst3/EMBRAX.vst3"
mv "$HOME/.vst3/EMBRAX.vst3.new" "$HOME/.vst3/EMBRAX.vst3"
echo "Installed $HOME/.vst3/EMBRAX.vst3"
