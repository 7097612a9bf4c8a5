#!/usr/bin/env bash
# Runs ProgramsInArdour.lua in Ardour 7's headless Lua session tool against the
# given EMBRAX.vst3, in a scratch home of its own (Ardour's configuration and
# plug-in cache never touch the user's). Ardour 7.3 itself now and then
# crashes while it tears a session down; a run that Ardour ended with a signal
# is tried again, up to three times. Exit status 77 (skipped) without Ardour.
#
#     run-ardour-check.sh <EMBRAX.vst3>
set -uo pipefail

bundle="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ardour_libs=/usr/lib/ardour7

if ! command -v ardour7-lua > /dev/null || [ ! -x "$ardour_libs/ardour-vst3-scanner" ]; then
    echo "skipped: ardour7-lua is not installed (Debian package ardour; scripts/install-dependencies.sh installs it)"
    exit 77
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/embrax-ardour-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
mkdir -p "$HOME/.vst3"

# A copy, dated a minute back: Ardour takes its cache as stale unless it is
# newer than the module by whole seconds, so a module linked in the second
# the check starts (a build right before the tests) would not be found.
cp -RL "$bundle" "$HOME/.vst3/EMBRAX.vst3"
find "$HOME/.vst3/EMBRAX.vst3" -exec touch -d "@$(($(date +%s) - 60))" {} +

# Ardour finds VST3 plug-ins through the cache its scanner writes.
if ! LD_LIBRARY_PATH="$ardour_libs" "$ardour_libs/ardour-vst3-scanner" -q -f "$HOME/.vst3/EMBRAX.vst3"; then
    echo "error: Ardour's VST3 scanner could not index $bundle" >&2
    exit 1
fi

for attempt in 1 2 3; do
    rm -rf "$scratch/sessions"
    ardour7-lua "$here/ProgramsInArdour.lua" "$scratch/sessions" > "$scratch/output.txt" 2>&1
    status=$?
    grep -E '^(ok|FAIL|all checks|Error)' "$scratch/output.txt"

    if [ "$status" -lt 128 ]; then
        # A script error ends the tool without a failing status.
        if [ "$status" -eq 0 ] && grep -q '^all checks passed' "$scratch/output.txt"; then
            exit 0
        fi

        # All that Ardour said, and what its plug-in cache held, to tell why.
        cat "$scratch/output.txt" >&2
        echo "Ardour's VST3 cache:" >&2
        find "$HOME" -path '*vst*' -type f -printf '%TT %s %p\n' >&2
        [ "$status" -ne 0 ] && exit "$status"
        exit 1
    fi

    echo "Ardour ended with signal $((status - 128)) (attempt $attempt); trying again"
done

echo "error: Ardour crashed on every attempt" >&2
cat "$scratch/output.txt" >&2
exit 1
