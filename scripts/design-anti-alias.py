#!/usr/bin/env python3
"""Designs the taps of the last decimation stage and writes them as C++:

    python3 scripts/design-anti-alias.py > dsp/AntiAliasDecimatorTaps.h

(it needs NumPy: apt-get install python3-numpy). The build never runs it; the
header it writes is kept with the sources, and the decimator's tests measure
what it promises.

Each filter has 192 taps at twice the host's rate and one of four delays,
73.5 to 75 samples in half samples, so that the oversampling path's latency
stays a whole number of host samples at every factor. A linear-phase filter
that is 100 dB down from the host's Nyquist with a flat passband to 20 kHz
(at 44.1 kHz) needs about 175 taps and therefore 87 samples of delay; these
ask for its magnitude and for a phase within a few milliradians of a pure
delay of 73.5 to 75 samples over the passband, and get there with more taps
instead of more delay.

The design is a complex least-squares fit, reweighted until the error is
nearly equal over each band (Lawson's method): the passband wants exp(-j w D),
the stopband, from the host's Nyquist up, zero; the band from 20 kHz to the
Nyquist is free."""

import os
import sys

# One thread for the linear algebra: threaded sums come out in a different
# order from run to run, and the taps with them, in their last digits.
for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(variable, "1")

import numpy as np  # noqa: E402 (after the thread count is set)

NUM_TAPS = 192
DELAYS = (73.5, 74.0, 74.5, 75.0)
PASS_EDGE = 20000.0 / 88200.0  # fractions of the doubled rate
STOP_EDGE = 22050.0 / 88200.0
STOP_WEIGHT = 1000.0  # stopband error against passband error
DC_WEIGHT = 50.0  # keeps the gain at DC at unity


def design(delay, iterations=60, points=6000):
    passband = np.linspace(0.0, PASS_EDGE, points // 3)
    stopband = np.linspace(STOP_EDGE, 0.5, points)
    frequencies = np.concatenate([passband, stopband])
    basis = np.exp(-2j * np.pi * np.outer(frequencies, np.arange(NUM_TAPS)))
    wanted = np.concatenate([np.exp(-2j * np.pi * passband * delay), np.zeros(len(stopband))])
    bandWeight = np.concatenate([np.ones(len(passband)), STOP_WEIGHT * np.ones(len(stopband))])
    bandWeight[0] = DC_WEIGHT

    # Real taps: the real and imaginary parts of the fit as separate rows.
    rows = np.vstack([basis.real, basis.imag])
    targets = np.concatenate([wanted.real, wanted.imag])
    weight = bandWeight.copy()

    for _ in range(iterations):
        scale = np.sqrt(np.concatenate([weight, weight]))
        taps, *_ = np.linalg.lstsq(rows * scale[:, None], targets * scale, rcond=None)
        error = np.abs(basis @ taps - wanted) * bandWeight
        weight = np.maximum(weight * error / error.max(), 1.0e-12)

    return taps


def describe(taps, delay):
    frequencies = np.linspace(0.0, 0.5, 40001)
    response = np.exp(-2j * np.pi * np.outer(frequencies, np.arange(NUM_TAPS))) @ taps
    passband, stopband = frequencies <= PASS_EDGE, frequencies >= STOP_EDGE
    decibels = 20.0 * np.log10(np.abs(response))
    phase = np.angle(response[passband] * np.exp(2j * np.pi * frequencies[passband] * delay))
    return (f"delay {delay}: passband {decibels[passband].min():.4f} to {decibels[passband].max():.4f} dB, "
            f"phase within {np.abs(phase).max():.1e} rad of the delay, "
            f"stopband at most {decibels[stopband].max():.1f} dB")


def main():
    out = sys.stdout
    out.write("#pragma once\n\n")
    out.write("// Written by scripts/design-anti-alias.py, which says how they were designed.\n")
    out.write("// Do not edit: run it again.\n\n")
    out.write("// clang-format off\n")
    out.write("#include <array>\n\n")
    out.write("namespace AntiAliasDecimatorTaps\n{\n")
    out.write(f"constexpr int numTaps = {NUM_TAPS};\n\n")
    out.write("/** The delays of the designs, in samples at the doubled rate, shortest first. */\n")
    out.write("constexpr std::array<double, %d> delays { %s };\n\n"
              % (len(DELAYS), ", ".join(f"{d:.1f}" for d in DELAYS)))
    out.write("/** The designs' taps, first to last, in the order of the delays. */\n")
    out.write("constexpr std::array<std::array<double, numTaps>, %d> designs {{\n" % len(DELAYS))

    for delay in DELAYS:
        taps = design(delay)
        print(describe(taps, delay), file=sys.stderr)
        out.write(f"    // {describe(taps, delay)}\n    {{ {{\n")

        for start in range(0, NUM_TAPS, 4):
            out.write("        " + ", ".join(f"{t:.17e}" for t in taps[start:start + 4]) + ",\n")

        out.write("    } },\n")

    out.write("}};\n} // namespace AntiAliasDecimatorTaps\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main()
