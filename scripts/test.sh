#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the CTest suite, then the
# reliability checks (scripts/reliability.sh). It runs in a home of its own
# (scripts/with-scratch-home.sh), as does every test program, so it passes with
# or without an installed EMBRAX, of this version or another.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ -z "${EMBRAX_SCRATCH_HOME:-}" ]; then
    exec "$root/scripts/with-scratch-home.sh" "$root/scripts/test.sh" "$@"
fi

build="${EMBRAX_BUILD_DIR:-$root/build}"
jobs="${EMBRAX_JOBS:-$(nproc)}"

"$root/scripts/install-dependencies.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

# Tests that open real windows get a virtual display of their own.
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
"$root/scripts/reliability.sh"
