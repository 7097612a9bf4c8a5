#!/usr/bin/env bash
# The main job: installs what is missing, builds EMBRAX.vst3 and installs it
# into ~/.vst3, where VST3 hosts on Linux look for plug-ins; then renders the
# built-in demo through every factory preset with embrax-render and saves
# pictures of the editor, all into ./embrax-demo.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${EMBRAX_BUILD_DIR:-$root/build}"
jobs="${EMBRAX_JOBS:-$(nproc)}"

"$root/scripts/install-dependencies.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target EMBRAX_VST3 embrax-render --parallel "$jobs"

vst3="$build/EMBRAX_artefacts/Release/VST3/EMBRAX.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/EMBRAX.vst3.new"
cp -R "$vst3" "$HOME/.vst3/EMBRAX.vst3.new"
rm -rf "$HOME/.vst3/EMBRAX.vst3"
mv "$HOME/.vst3/EMBRAX.vst3.new" "$HOME/.vst3/EMBRAX.vst3"
echo "Installed $HOME/.vst3/EMBRAX.vst3"

# The demo goes through the plug-in just installed, as a DAW would load it. The
# editor snapshots are read back from a display, so they are taken on a virtual
# one (large enough for the 2x picture) whether or not a desktop is running.
render="$build/tools/embrax-render"
installed="$HOME/.vst3/EMBRAX.vst3"
demo="$root/embrax-demo"
"$render" --plugin "$installed" --out-dir "$demo"
xvfb-run -a -s "-screen 0 1600x1900x24" "$render" --plugin "$installed" --snapshot "$demo/editor.png"
xvfb-run -a -s "-screen 0 1600x1900x24" "$render" --plugin "$installed" --snapshot "$demo/editor@2x.png" --scale 2
echo "Demo renders (dry.wav and one WAV per preset) and editor snapshots are in $demo"
