#!/usr/bin/env bash
# Runs a command in a home of its own, made afresh and removed afterwards:
# HOME, the XDG folders and the temporary folder (TMPDIR) point into it and no
# plug-in search path is inherited, so the command never reads or writes what the user installed or
# configured. Every test program and every check of the suite runs this way:
# LV2 hosts load the first bundle with a given URI they find, ~/.lv2 first, so
# an installed EMBRAX.lv2 (of this version or another) would stand in for the
# build tree's, and an installed EMBRAX.vst3 or standalone's settings would be
# read in place of the test's. A temporary folder of its own keeps test
# programs that run side by side from picking the same scratch names there.
#
#     with-scratch-home.sh COMMAND [ARGUMENTS...]
set -uo pipefail

scratch="$(mktemp -d "${TMPDIR:-/tmp}/embrax-home-XXXXXX")" || exit 1
trap 'rm -rf "$scratch"' EXIT

export HOME="$scratch"
export EMBRAX_SCRATCH_HOME="$scratch"
export XDG_CONFIG_HOME="$scratch/.config"
export XDG_DATA_HOME="$scratch/.local/share"
export XDG_CACHE_HOME="$scratch/.cache"
export XDG_STATE_HOME="$scratch/.local/state"
unset LV2_PATH VST3_PATH XDG_CONFIG_DIRS XDG_DATA_DIRS
export TMPDIR="$scratch/tmp"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"

# Not exec: the trap removes the home once the command has finished.
"$@"
