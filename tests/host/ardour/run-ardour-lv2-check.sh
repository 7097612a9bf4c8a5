#!/usr/bin/env bash
# Runs Lv2InArdour.lua in Ardour 7's headless Lua session tool against a copy
# of the given EMBRAX.lv2, in a scratch home and LV2 path of its own (with
# LV2's own class descriptions beside it, so that the category has a name),
# and checks that the copy is byte for byte unchanged afterwards: deleting a
# factory preset must not rewrite the bundle. Exit status 77 (skipped)
# without Ardour.
#
#     run-ardour-lv2-check.sh <EMBRAX.lv2>
set -uo pipefail

bundle="$(cd "$1" && pwd)"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour-common.sh"

ardour_require
ardour_scratch ardour-lv2
mkdir -p "$scratch/lv2"
cp -RL "$bundle" "$scratch/lv2/EMBRAX.lv2"
ln -s /usr/lib/lv2/core.lv2 "$scratch/lv2/core.lv2"
export LV2_PATH="$scratch/lv2"
fingerprint() { (cd "$scratch/lv2/EMBRAX.lv2" && find . -type f -exec md5sum {} + | sort); }
before="$(fingerprint)"

ardour_run "$here/Lv2InArdour.lua"
status=$?

if [ "$(fingerprint)" != "$before" ]; then
    echo "FAIL the bundle changed:" >&2
    diff <(echo "$before") <(fingerprint) >&2
    exit 1
fi
echo "ok   the bundle is unchanged"

ardour_passed "$status" && exit 0
cat "$scratch/output.txt" >&2
[ "$status" -ne 0 ] && exit "$status"
exit 1
