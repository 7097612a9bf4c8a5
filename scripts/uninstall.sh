#!/usr/bin/env bash
# Removes what ./scripts/install.sh put in place, and nothing else:
#   ~/.vst3/EMBRAX.vst3, ~/.lv2/EMBRAX.lv2, ~/.local/bin/EMBRAX,
#   ~/.local/bin/embrax-render and ~/.local/share/applications/embrax.desktop.
# The standalone's settings (~/.config/EMBRAX.settings) and the user presets
# (${XDG_DATA_HOME:-~/.local/share}/EMBRAX/) are kept, unless --purge is given.
# The build folder and ./embrax-demo stay: they are in the source tree.
set -euo pipefail

purge=false
case "${1:-}" in
    "") ;;
    --purge) purge=true ;;
    -h | --help)
        sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        echo "Usage: $0 [--purge]"
        exit 0
        ;;
    *)
        echo "error: unknown argument \"$1\" (usage: $0 [--purge])" >&2
        exit 2
        ;;
esac

targets=(
    "$HOME/.vst3/EMBRAX.vst3"
    "$HOME/.lv2/EMBRAX.lv2"
    "$HOME/.local/bin/EMBRAX"
    "$HOME/.local/bin/embrax-render"
    "$HOME/.local/share/applications/embrax.desktop"
)

if $purge; then
    targets+=("$HOME/.config/EMBRAX.settings" "${XDG_DATA_HOME:-$HOME/.local/share}/EMBRAX")
fi

removed=0
for target in "${targets[@]}"; do
    # -L: a link in place of a bundle is removed itself, never what it points to.
    if [ -e "$target" ] || [ -L "$target" ]; then
        rm -rf -- "$target"
        echo "Removed ${target/#"$HOME"/\~}"
        removed=$((removed + 1))
    fi
done

[ "$removed" -gt 0 ] || echo "Nothing to remove: EMBRAX is not installed for ${USER:-$(id -un)}"

if ! $purge; then
    for kept in "$HOME/.config/EMBRAX.settings" "${XDG_DATA_HOME:-$HOME/.local/share}/EMBRAX"; do
        if [ -e "$kept" ]; then
            echo "Kept ${kept/#"$HOME"/\~} (./scripts/uninstall.sh --purge removes it)"
        fi
    done
fi
