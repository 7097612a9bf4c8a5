#!/usr/bin/env bash
# scripts/uninstall.sh in a home of its own that holds what install.sh puts in
# place (the bundles, the two programs, the desktop entry, one of them a link),
# the standalone's settings, user presets, and files of other plug-ins and
# programs beside them. Without --purge the five installed items go and
# everything else stays; with --purge the settings and the presets go too.
set -euo pipefail

uninstall="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/uninstall.sh"
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
gone() { if [ -e "$1" ] || [ -L "$1" ]; then fail "$2: ${1#"$scratch/"}"; fi; }
kept() { [ -e "$1" ] || fail "$2: ${1#"$scratch/"}"; }

plant() {
    rm -rf "$HOME"
    mkdir -p "$HOME/.vst3/EMBRAX.vst3/Contents/x86_64-linux" "$HOME/.vst3/Other.vst3" "$HOME/.lv2/EMBRAX.lv2" \
        "$HOME/.lv2/other.lv2" "$HOME/.local/bin" "$HOME/.local/share/applications" "$HOME/.config" \
        "$HOME/.local/share/EMBRAX/presets" "$HOME/elsewhere"
    touch "$HOME/.vst3/EMBRAX.vst3/Contents/x86_64-linux/EMBRAX.so" "$HOME/.lv2/EMBRAX.lv2/manifest.ttl" \
        "$HOME/.local/bin/EMBRAX" "$HOME/.local/bin/other-program" "$HOME/.local/share/applications/embrax.desktop" \
        "$HOME/.local/share/applications/other.desktop" "$HOME/.config/EMBRAX.settings" \
        "$HOME/.config/Other.settings" "$HOME/.local/share/EMBRAX/presets/Mine.embraxpreset" \
        "$HOME/elsewhere/embrax-render"
    # An installed program that is a link: the link goes, never what it points to.
    ln -s "$HOME/elsewhere/embrax-render" "$HOME/.local/bin/embrax-render"
}

scratch="$(mktemp -d "${TMPDIR:-/tmp}/embrax-uninstall-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
unset XDG_DATA_HOME

installed=(.vst3/EMBRAX.vst3 .lv2/EMBRAX.lv2 .local/bin/EMBRAX .local/bin/embrax-render
    .local/share/applications/embrax.desktop)
others=(.vst3/Other.vst3 .lv2/other.lv2 .local/bin/other-program .local/share/applications/other.desktop
    .config/Other.settings elsewhere/embrax-render)
userData=(.config/EMBRAX.settings .local/share/EMBRAX/presets/Mine.embraxpreset)

plant
output="$("$uninstall")"
for path in "${installed[@]}"; do gone "$HOME/$path" "uninstall left it"; done
for path in "${others[@]}" "${userData[@]}"; do kept "$HOME/$path" "uninstall removed it"; done
grep -q "Kept ~/.config/EMBRAX.settings (./scripts/uninstall.sh --purge removes it)" <<< "$output" \
    || fail "no word of the kept settings in: $output"

# Run again: nothing left to remove, and it says so.
grep -q "Nothing to remove" <<< "$("$uninstall")" || fail "a second run did not say there was nothing to remove"

plant
"$uninstall" --purge > /dev/null
for path in "${installed[@]}" "${userData[@]}" .local/share/EMBRAX; do gone "$HOME/$path" "--purge left it"; done
for path in "${others[@]}"; do kept "$HOME/$path" "--purge removed it"; done

# The presets follow XDG_DATA_HOME.
plant
mkdir -p "$scratch/data/EMBRAX"
XDG_DATA_HOME="$scratch/data" "$uninstall" --purge > /dev/null
gone "$scratch/data/EMBRAX" "--purge left the presets under XDG_DATA_HOME"

if "$uninstall" --everything > /dev/null 2>&1; then fail "an unknown argument was accepted"; fi

[ "$failures" -eq 0 ] && echo "uninstall: all checks passed"
exit $((failures > 0))
