#!/usr/bin/env bash
# Runs ProgramsInArdour.lua in Ardour 7's headless Lua session tool against the
# given EMBRAX.vst3, in a scratch home of its own. Exit status 77 (skipped)
# without Ardour.
#
#     run-ardour-check.sh <EMBRAX.vst3>
set -uo pipefail

bundle="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ardour_libs=/usr/lib/ardour7
source "$here/ardour-common.sh"

ardour_require
if [ ! -x "$ardour_libs/ardour-vst3-scanner" ]; then
    echo "skipped: Ardour's VST3 scanner is not installed (Debian package ardour)"
    exit 77
fi
ardour_scratch ardour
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

ardour_run "$here/ProgramsInArdour.lua"
status=$?
ardour_passed "$status" && exit 0

# All that Ardour said, and what its plug-in cache held, to tell why.
cat "$scratch/output.txt" >&2
echo "Ardour's VST3 cache:" >&2
find "$HOME" -path '*vst*' -type f -printf '%TT %s %p\n' >&2
[ "$status" -ne 0 ] && exit "$status"
exit 1
