#!/usr/bin/env bash
# Longer fuzzing than CI's: each fuzz target for EMBRAX_FUZZ_SECONDS (default one
# hour), with the corpus it grows kept in build-reliability-fuzz/corpus
# between runs. A failing input is left in build-reliability-fuzz/artifacts; copy
# it into fuzz/corpus/<target>/ once fixed, so that CI keeps checking it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export EMBRAX_FUZZ_SECONDS="${EMBRAX_FUZZ_SECONDS:-3600}"
export EMBRAX_RELIABILITY_ONLY=fuzz
exec "$root/scripts/reliability.sh"
