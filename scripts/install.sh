#!/usr/bin/env bash
# The main job: installs what is missing, builds EMBRAX in its three formats and
# installs them where Linux hosts and desktops look: EMBRAX.vst3 into ~/.vst3,
# EMBRAX.lv2 into ~/.lv2, and the standalone program into ~/.local/bin with a
# desktop entry in ~/.local/share/applications; then renders the built-in demo
# through every factory preset with embrax-render and saves pictures of the
# editor, all into ./embrax-demo.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${EMBRAX_BUILD_DIR:-$root/build}"
jobs="${EMBRAX_JOBS:-$(nproc)}"

"$root/scripts/install-dependencies.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target EMBRAX_VST3 EMBRAX_LV2 EMBRAX_Standalone embrax-render --parallel "$jobs"

artefacts="$build/EMBRAX_artefacts/Release"

# Replaces a bundle or a file whole: copied beside its place first, then moved
# in, so that a host never sees half of one.
install_replacing() {
    local source="$1" target="$2"
    mkdir -p "$(dirname "$target")"
    rm -rf "$target.new"
    cp -R "$source" "$target.new"
    rm -rf "$target"
    mv "$target.new" "$target"
    echo "Installed $target"
}

install_replacing "$artefacts/VST3/EMBRAX.vst3" "$HOME/.vst3/EMBRAX.vst3"
install_replacing "$artefacts/LV2/EMBRAX.lv2" "$HOME/.lv2/EMBRAX.lv2"
install_replacing "$artefacts/Standalone/EMBRAX" "$HOME/.local/bin/EMBRAX"

desktop="$HOME/.local/share/applications/embrax.desktop"
mkdir -p "$(dirname "$desktop")"
printf '%s\n' \
    "[Desktop Entry]" \
    "Type=Application" \
    "Name=EMBRAX" \
    "GenericName=Saturation and distortion" \
    "Comment=Stereo saturation and distortion, through JACK or ALSA" \
    "Exec=$HOME/.local/bin/EMBRAX" \
    "Terminal=false" \
    "Categories=AudioVideo;Audio;" > "$desktop.new"
mv "$desktop.new" "$desktop"
echo "Installed $desktop"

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
