#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** Loudness as ITU-R BS.1770 defines it: the K-weighting (a +4 dB shelf above
    about 1.7 kHz, then a high-pass at 38 Hz, both second order) and the gated
    integrated loudness of a whole recording. The auto gain K-weights both of
    its sides with these filters; the integrated measure is for offline use
    (tests and report programs) and allocates. */
namespace embrax::loudness
{
/** A second-order section, normalised so that a0 = 1. */
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

struct KWeighting
{
    Section shelf, highPass;
};

/** The two K-weighting filters at any rate, from the analog prototypes of the
    48 kHz coefficients BS.1770 tabulates (at 48 kHz it gives those figures). */
inline KWeighting designKWeighting (double sampleRate) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    KWeighting k;

    {
        constexpr double f0 = 1681.974450955533, gainDecibels = 3.999843853973347, q = 0.7071752369554196;
        const auto K = std::tan (pi * f0 / sampleRate);
        const auto vh = std::pow (10.0, gainDecibels / 20.0);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + K / q + K * K;
        k.shelf = { (vh + vb * K / q + K * K) / a0,
                    2.0 * (K * K - vh) / a0,
                    (vh - vb * K / q + K * K) / a0,
                    2.0 * (K * K - 1.0) / a0,
                    (1.0 - K / q + K * K) / a0 };
    }

    {
        constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
        const auto K = std::tan (pi * f0 / sampleRate);
        const auto a0 = 1.0 + K / q + K * K;
        k.highPass = { 1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / q + K * K) / a0 };
    }

    return k;
}

/** Transposed direct form II state of one section on one signal. */
struct SectionState
{
    double s1 = 0.0, s2 = 0.0;

    double process (const Section& f, double x) noexcept
    {
        const auto y = f.b0 * x + s1;
        s1 = f.b1 * x - f.a1 * y + s2;
        s2 = f.b2 * x - f.a2 * y;
        return y;
    }
};

/** A K-weighted copy of one channel (offline). */
inline std::vector<double> kWeighted (const float* samples, int numSamples, double sampleRate)
{
    const auto k = designKWeighting (sampleRate);
    SectionState shelf, highPass;
    std::vector<double> y ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        y[(size_t) i] = highPass.process (k.highPass, shelf.process (k.shelf, (double) samples[i]));

    return y;
}

/** Integrated loudness in LUFS (LKFS) of a recording, every channel weighted
    1: 400 ms blocks overlapping by 75 %, gated at -70 LUFS and then 10 LU
    below the loudness of the blocks above that. Returns -infinity when no
    block passes the gates. */
inline double integratedLoudness (const float* const* channels, int numChannels, int numSamples, double sampleRate)
{
    const auto k = designKWeighting (sampleRate);
    const auto hop = (int) std::lround (0.1 * sampleRate);
    const auto numHops = numSamples / hop;

    // Mean square of the K-weighted signal in each 100 ms hop, summed over
    // the channels.
    std::vector<double> hops ((size_t) numHops, 0.0);

    for (int c = 0; c < numChannels; ++c)
    {
        SectionState shelf, highPass;

        for (int h = 0; h < numHops; ++h)
        {
            double sum = 0.0;

            for (int i = h * hop; i < (h + 1) * hop; ++i)
            {
                const auto y = highPass.process (k.highPass, shelf.process (k.shelf, (double) channels[c][i]));
                sum += y * y;
            }

            hops[(size_t) h] += sum / hop;
        }
    }

    std::vector<double> blocks;

    for (int b = 0; b + 4 <= numHops; ++b)
        blocks.push_back (0.25
                          * (hops[(size_t) b] + hops[(size_t) b + 1] + hops[(size_t) b + 2] + hops[(size_t) b + 3]));

    const auto loudnessOf = [] (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare); };
    const auto gatedMean = [&blocks, &loudnessOf] (double threshold)
    {
        double sum = 0.0;
        int count = 0;

        for (auto z : blocks)
        {
            if (z > 0.0 && loudnessOf (z) > threshold)
            {
                sum += z;
                ++count;
            }
        }

        return count > 0 ? sum / count : 0.0;
    };

    const auto absolute = gatedMean (-70.0);

    if (absolute <= 0.0)
        return -INFINITY;

    const auto relative = gatedMean (loudnessOf (absolute) - 10.0);
    return relative > 0.0 ? loudnessOf (relative) : -INFINITY;
}
} // namespace embrax::loudness
