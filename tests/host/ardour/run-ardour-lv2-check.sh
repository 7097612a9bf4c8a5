#!/usr/bin/env bash
# Runs Lv2InArdour.lua in Ardour 7's headless Lua session tool against a copy
# of the given EMBRAX.lv2, in a scratch home and LV2 path of its own (with
# LV2's own class descriptions beside it, so that the category has a name),
# and checks that the copy is byte for byte unchanged afterwards: deleting a
# factory preset must not rewrite the bundle. A run that Ardour ended with a
# signal is tried again, up to three times. Exit status 77 (skipped) without
# Ardour.
#
#     run-ardour-lv2-check.sh <EMBRAX.lv2>
set -uo pipefail

bundle="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if ! command -v ardour7-lua > /dev/null; then
    echo "skipped: ardour7-lua is not installed (Debian package ardour; scripts/install-dependencies.sh installs it)"
    exit 77
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/embrax-ardour-lv2-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME" "$scratch/lv2"
cp -RL "$bundle" "$scratch/lv2/EMBRAX.lv2"
ln -s /usr/lib/lv2/core.lv2 "$scratch/lv2/core.lv2"
export LV2_PATH="$scratch/lv2"
fingerprint() { (cd "$scratch/lv2/EMBRAX.lv2" && find . -type f -exec md5sum {} + | sort); }
before="$(fingerprint)"

for attempt in 1 2 3; do
    rm -rf "$scratch/sessions"
    ardour7-lua "$here/Lv2InArdour.lua" "$scratch/sessions" > "$scratch/output.txt" 2>&1
    status=$?
    grep -E '^(ok|FAIL|all checks|Error)' "$scratch/output.txt"

    if [ "$status" -lt 128 ]; then
        if [ "$(fingerprint)" != "$before" ]; then
            echo "FAIL the bundle changed:" >&2
            diff <(echo "$before") <(fingerprint) >&2
            exit 1
        fi
        echo "ok   the bundle is unchanged"

        if [ "$status" -eq 0 ] && grep -q '^all checks passed' "$scratch/output.txt"; then
            exit 0
        fi

        cat "$scratch/output.txt" >&2
        [ "$status" -ne 0 ] && exit "$status"
        exit 1
    fi

    echo "Ardour ended with signal $((status - 128)) (attempt $attempt); trying again"
done

echo "error: Ardour crashed on every attempt" >&2
cat "$scratch/output.txt" >&2
exit 1
