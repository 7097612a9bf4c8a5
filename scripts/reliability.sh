#!/usr/bin/env bash
# The bounded reliability checks, run by CI after the main suite (scripts/test.sh):
#
#   1. AddressSanitizer + UndefinedBehaviorSanitizer (g++, debug build, so JUCE's
#      assertions and leak detector are live): the whole unit and host-level suite,
#      plus the editor open/close test with the leak detector's report checked.
#   2. ThreadSanitizer (clang-22): the concurrency test (audio thread against state,
#      presets, parameters, oversampling and an editor's timers).
#   3. libFuzzer (clang-22, with address and undefined): each fuzz target for
#      EMBRAX_FUZZ_SECONDS (default 60) from the seed corpus in fuzz/corpus.
#   4. RealtimeSanitizer (clang-22): the real-time stress driver over processBlock,
#      and the built EMBRAX.lv2 driven through JUCE's LV2 hosting and client.
#
# Each configuration builds only the targets it runs, in build-reliability-*/.
# EMBRAX_RELIABILITY_ONLY=asan|tsan|fuzz|rtsan runs one of them.
set -euo pipefail

# The checks run in a home of their own, so that an installed EMBRAX (in ~/.lv2
# above all) cannot stand in for the one built here.
if [ -z "${EMBRAX_SCRATCH_HOME:-}" ]; then
    exec "$(dirname "${BASH_SOURCE[0]}")/with-scratch-home.sh" "${BASH_SOURCE[0]}" "$@"
fi

# Everything is in one function, read whole before it runs, so that editing
# this file while it runs cannot change what the running copy does.
main() {
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    jobs="${EMBRAX_JOBS:-$(nproc)}"
    fuzz_seconds="${EMBRAX_FUZZ_SECONDS:-60}"
    only="${EMBRAX_RELIABILITY_ONLY:-}"
    prefix="${EMBRAX_RELIABILITY_BUILD_PREFIX:-$root/build-reliability}"

    "$root/scripts/install-dependencies.sh"

    wanted() { [ -z "$only" ] || [ "$only" = "$1" ]; }

    configure() {
        local dir="$1"
        shift
        cmake -S "$root" -B "$dir" -G Ninja -DEMBRAX_BUILD_BENCHMARKS=OFF -DEMBRAX_BUILD_TOOLS=OFF "$@" > /dev/null
    }

    section() { echo; echo "=== reliability: $* ($(date -u +%H:%M:%S))"; }

    clang_options=(-DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DEMBRAX_BUILD_TESTS=OFF)
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

    #-------------------------------------------------------------------------------
    if wanted asan; then
        section "address,undefined: unit and host-level suite"
        dir="$prefix-asan"
        configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DEMBRAX_SANITIZE=address,undefined
        cmake --build "$dir" --target embrax_dsp_tests embrax_tests embrax_host_tests --parallel "$jobs"

        export ASAN_OPTIONS="detect_leaks=1"
        export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp"

        xvfb-run -a -s "-screen 0 1920x1080x24" \
            ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 900

        # JUCE's leak detector speaks when the module is unloaded at exit, after the
        # test has passed: run the editor lifecycle alone and read what it printed.
        log="$dir/editor-lifecycle.log"
        xvfb-run -a -s "-screen 0 1920x1080x24" \
            "$dir/tests/embrax_host_tests" --gtest_filter='ReliabilityEditor.*' > "$log" 2>&1 || {
            cat "$log"
            echo "reliability: the editor lifecycle test failed" >&2
            exit 1
        }
        if grep -E "Leaked objects detected|JUCE Assertion failure" "$log"; then
            echo "reliability: JUCE's leak detector or an assertion spoke during the editor lifecycle test" >&2
            exit 1
        fi
        grep -E "^\[ +(OK|SKIPPED) " "$log" || true
        unset ASAN_OPTIONS LSAN_OPTIONS
    fi

    #-------------------------------------------------------------------------------
    if wanted tsan; then
        section "thread: the concurrency test"
        dir="$prefix-tsan"
        # clang's runtime: g++ 12's ThreadSanitizer crashes at start-up on this kernel.
        # The test is built on its own (fuzz/CMakeLists.txt), not the whole unit suite.
        configure "$dir" "${clang_options[@]}" -DCMAKE_BUILD_TYPE=Debug -DEMBRAX_SANITIZE=thread
        cmake --build "$dir" --target embrax_reliability_tsan --parallel "$jobs"
        TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/fuzz/tsan.supp" \
            "$dir/fuzz/embrax_reliability_tsan" --gtest_filter='ReliabilityConcurrency.*'
    fi

    #-------------------------------------------------------------------------------
    if wanted fuzz; then
        section "libFuzzer: ${fuzz_seconds} s per target"
        dir="$prefix-fuzz"
        configure "$dir" "${clang_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMBRAX_FUZZ=ON \
            -DEMBRAX_SANITIZE=address,undefined
        cmake --build "$dir" --target embrax_fuzz_state embrax_fuzz_parameter_text embrax_fuzz_preset_file --parallel "$jobs"

        export ASAN_OPTIONS="detect_leaks=0"
        for target in state parameter_text preset_file; do
            corpus="$dir/corpus/$target"
            mkdir -p "$corpus" "$dir/artifacts"
            cp -n "$root/fuzz/corpus/$target/"* "$corpus/" 2> /dev/null || true
            max_len=4096
            [ "$target" = parameter_text ] && max_len=128
            set +o pipefail +e
            "$dir/fuzz/embrax_fuzz_$target" "$corpus" -dict="$root/fuzz/$target.dict" -max_len=$max_len \
                -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
                2>&1 | grep -a -E "^stat::number_of_executed_units|^stat::new_units_added|ERROR|EMBRAX consistency|runtime error|Test unit" \
                | sed "s/^/  $target: /"
            status=${PIPESTATUS[0]}
            set -o pipefail -e
            if [ "$status" -ne 0 ]; then
                echo "reliability: fuzz target $target failed (status $status); the input is in $dir/artifacts" >&2
                exit 1
            fi
        done
        unset ASAN_OPTIONS
    fi

    #-------------------------------------------------------------------------------
    if wanted rtsan; then
        section "realtime: processBlock under RealtimeSanitizer"
        dir="$prefix-rtsan"
        configure "$dir" "${clang_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEMBRAX_SANITIZE=realtime
        cmake --build "$dir" --target embrax_realtime_stress embrax_realtime_lv2 --parallel "$jobs"

        # The sanitizer must be watching: an allocation in a real-time call is caught.
        if "$dir/fuzz/embrax_realtime_stress" --self-check > "$dir/self-check.log" 2>&1 \
            || ! grep -q "RealtimeSanitizer" "$dir/self-check.log"; then
            cat "$dir/self-check.log"
            echo "reliability: RealtimeSanitizer did not catch the deliberate allocation" >&2
            exit 1
        fi

        RTSAN_OPTIONS="halt_on_error=true:suppressions=$root/fuzz/rtsan.supp" \
            "$dir/fuzz/embrax_realtime_stress" "${EMBRAX_RTSAN_BLOCKS:-20000}"

        # The LV2 processing path, watched the same way.
        if "$dir/fuzz/embrax_realtime_lv2" --self-check > "$dir/self-check-lv2.log" 2>&1 \
            || ! grep -q "RealtimeSanitizer" "$dir/self-check-lv2.log"; then
            cat "$dir/self-check-lv2.log"
            echo "reliability: RealtimeSanitizer did not catch the deliberate allocation (LV2 driver)" >&2
            exit 1
        fi

        RTSAN_OPTIONS="halt_on_error=true:suppressions=$root/fuzz/rtsan-lv2.supp" \
            "$dir/fuzz/embrax_realtime_lv2" "${EMBRAX_RTSAN_LV2_BLOCKS:-5000}"
    fi

    echo
    echo "reliability: all checks passed"
}

main "$@"
