#!/usr/bin/env bash
# The main job: installs what is missing from Debian, builds EMBRAX in its three
# formats and installs them where Linux hosts and desktops look: EMBRAX.vst3 into
# ~/.vst3, EMBRAX.lv2 into ~/.lv2, the standalone program and embrax-render into
# ~/.local/bin, with a desktop entry in ~/.local/share/applications; then renders
# the built-in demo through every factory preset with embrax-render and saves
# pictures of the editor, all into ./embrax-demo. ./scripts/uninstall.sh takes
# it all out again.
#
# It prints a line per step; what the package manager, the build and the demo
# print goes to build/install.log, whose end is shown when a step fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${EMBRAX_BUILD_DIR:-$root/build}"
jobs="${EMBRAX_JOBS:-$(nproc)}"
log="$build/install.log"

mkdir -p "$build"
: > "$log"
started=$SECONDS

# Runs a step with its output in the log; on failure shows the log's end and stops.
step() {
    local title="$1"
    shift
    local begun=$SECONDS
    echo "=== $title ($(date -u +%H:%M:%S))" >> "$log"
    local from
    from=$(wc -l < "$log")
    printf '%s ... ' "$title"

    if "$@" >> "$log" 2>&1; then
        echo "done ($((SECONDS - begun)) s)"
    else
        echo "failed"
        echo >&2
        tail -n "+$((from + 1))" "$log" | tail -n 25 >&2
        echo >&2
        echo "error: $title failed; the lines above are the end of its output, all of which is in $log" >&2
        exit 1
    fi
}

echo "EMBRAX: building and installing for ${USER:-$(id -un)} (details in ${log#"$root/"})"
EMBRAX_LOG="$log" "$root/scripts/install-dependencies.sh"

step "Configuring" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
step "Building the VST3, the LV2, the standalone program and embrax-render ($jobs jobs)" \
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
    echo "Installed ${target/#"$HOME"/\~}"
}

install_replacing "$artefacts/VST3/EMBRAX.vst3" "$HOME/.vst3/EMBRAX.vst3"
install_replacing "$artefacts/LV2/EMBRAX.lv2" "$HOME/.lv2/EMBRAX.lv2"
install_replacing "$artefacts/Standalone/EMBRAX" "$HOME/.local/bin/EMBRAX"
install_replacing "$build/tools/embrax-render" "$HOME/.local/bin/embrax-render"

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
echo "Installed ${desktop/#"$HOME"/\~}"

# The demo goes through the plug-in just installed, as a DAW would load it. The
# editor snapshots are read back from a display, so they are taken on a virtual
# one (large enough for the 2x picture) whether or not a desktop is running.
render="$HOME/.local/bin/embrax-render"
installed="$HOME/.vst3/EMBRAX.vst3"
demo="$root/embrax-demo"
screen=(xvfb-run -a -s "-screen 0 1600x1900x24")
step "Rendering the demo through every preset" "$render" --plugin "$installed" --out-dir "$demo"
step "Taking pictures of the editor" \
    "${screen[@]}" "$render" --plugin "$installed" --snapshot "$demo/editor.png"
step "Taking pictures of the editor at scale 2" \
    "${screen[@]}" "$render" --plugin "$installed" --snapshot "$demo/editor@2x.png" --scale 2
echo "The demo (dry.wav, one WAV per preset, editor.png, editor@2x.png) is in ${demo#"$root/"}/"

case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "Note: ~/.local/bin is not on your PATH; add it to run EMBRAX and embrax-render by name" ;;
esac
echo "Done in $((SECONDS - started)) s. Rescan plug-ins in your DAW; ./scripts/uninstall.sh removes it all again."
