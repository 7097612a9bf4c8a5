// The signal chain measured at its output, as a listener would notice it:
// gains of the tone tilt, the crunch pair and the high cut at the frequencies
// that define them, and what comes back from above the Nyquist.

#include "dsp/SignalChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** A chain of its own, with its feed. */
struct Chain
{
    explicit Chain (const ChainSettings& settings, double sampleRate = 44100.0)
    {
        chain->setParameters (settings);
        chain->prepare (sampleRate, 512, 2);
    }

    /** Runs the two channels through in blocks of 512. */
    void process (std::vector<float>& left, std::vector<float>& right)
    {
        for (size_t start = 0; start < left.size(); start += 512)
        {
            const auto n = std::min<size_t> (512, left.size() - start);
            float* channels[] = { left.data() + start, right.data() + start };
            chain->process (channels, 2, (int) n);
        }
    }

    std::unique_ptr<AnalysisFeed> feed = std::make_unique<AnalysisFeed>();
    std::unique_ptr<SignalChain> chain = std::make_unique<SignalChain> (feed->writeSide());
};

/** Tube at heat 0 with a quiet input is tanh in its linear region, so the
    chain is its filters alone: no auto gain, all wet, unity drive. */
ChainSettings linearSettings()
{
    ChainSettings settings;
    settings.model = 0;
    settings.drive = 0.0f;
    settings.heat = 0.0f;
    settings.autoGain = false;
    return settings;
}

std::vector<float> sine (double frequency, double sampleRate, int length, float amplitude)
{
    std::vector<float> samples ((size_t) length);

    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * (float) std::sin (twoPi * frequency * (double) i / sampleRate);

    return samples;
}

double rms (const std::vector<float>& samples, size_t start)
{
    double sum = 0.0;

    for (auto i = start; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / (double) (samples.size() - start));
}

/** What the chain does to a quiet sine, in dB: the output's RMS over the
    second half of a second against the input's. Also gives the peak of the
    signal going into the drive over that half, as the feed reports it. */
struct Measurement
{
    double gainDecibels, drivePeakDecibels;
};

Measurement measure (const ChainSettings& settings, double frequency, double sampleRate = 44100.0)
{
    constexpr float amplitude = 0.001f;
    const auto length = (int) sampleRate;
    Chain chain (settings, sampleRate);

    const auto input = sine (frequency, sampleRate, length, amplitude);
    auto left = input, right = input;
    std::vector<float> firstLeft (left.begin(), left.begin() + length / 2),
        firstRight (right.begin(), right.begin() + length / 2);
    std::vector<float> secondLeft (left.begin() + length / 2, left.end()),
        secondRight (right.begin() + length / 2, right.end());

    chain.process (firstLeft, firstRight);
    chain.feed->readSide().takeDrivePeak();
    chain.process (secondLeft, secondRight);
    const auto drivePeak = chain.feed->readSide().takeDrivePeak();

    return { 20.0 * std::log10 (rms (secondLeft, 0) / rms (input, (size_t) length / 2)),
             20.0 * std::log10 (drivePeak / amplitude) };
}

double decibelsAgainstFlat (const ChainSettings& settings, double frequency)
{
    return measure (settings, frequency).gainDecibels - measure (linearSettings(), frequency).gainDecibels;
}
} // namespace

TEST (SignalChain, ToneTiltsThreeDecibelsEitherWayAboutNineHundredHertz)
{
    // A shelf of tone dB at 900 Hz with a broadband -tone/2 dB: half the tone
    // well below, half above, nothing at the corner. Measured against the
    // same chain at tone 0, so that the other filters do not count.
    struct Case
    {
        float tone;
        double frequency, wantedDecibels;
    };

    const Case cases[] = {
        { 6.0f, 40.0, -3.0 },  { 6.0f, 900.0, 0.0 },     { 6.0f, 15000.0, 3.0 }, { -6.0f, 40.0, 3.0 },
        { -6.0f, 900.0, 0.0 }, { -6.0f, 15000.0, -3.0 }, { 3.0f, 40.0, -1.5 },   { 3.0f, 15000.0, 1.5 },
    };

    for (const auto& c : cases)
    {
        auto settings = linearSettings();
        settings.tone = c.tone;
        EXPECT_NEAR (decibelsAgainstFlat (settings, c.frequency), c.wantedDecibels, 0.05)
            << "gain in dB at " << c.frequency << " Hz with tone " << c.tone << " dB";
    }
}

TEST (SignalChain, CrunchLiftsTheHighsIntoTheDriveAndGivesPartBack)
{
    // At 100 %: 15 dB more of the highs go into the drive, 9 dB of it is taken
    // back after, a net 6 dB; the lows pass as they were; at the 1800 Hz
    // corner each shelf gives half its gain.
    struct Case
    {
        double frequency, wantedNetDecibels, wantedIntoDriveDecibels;
    };

    const Case cases[] = { { 100.0, 0.0, 0.0 }, { 1800.0, 3.0, 7.5 }, { 16000.0, 6.0, 15.0 } };

    for (const auto& c : cases)
    {
        auto crunched = linearSettings();
        crunched.crunch = 100.0f;
        const auto with = measure (crunched, c.frequency), without = measure (linearSettings(), c.frequency);

        EXPECT_NEAR (with.gainDecibels - without.gainDecibels, c.wantedNetDecibels, 0.05)
            << "net gain in dB at " << c.frequency << " Hz";
        EXPECT_NEAR (with.drivePeakDecibels - without.drivePeakDecibels, c.wantedIntoDriveDecibels, 0.05)
            << "lift in dB of the peak going into the drive at " << c.frequency << " Hz";
    }
}

TEST (SignalChain, CutFiltersLeaveThePathAtTheirEnds)
{
    // At 20 kHz the high cut is out of the path; just below it is in, never
    // designed above 0.45 of the rate (-3 dB at 19845 Hz at 44.1 kHz). At
    // 20 Hz the low cut is out, leaving the DC blockers alone (5 Hz before the
    // drive, 8 Hz after it: -0.90 dB at 20 Hz); at 40 Hz it is 12 dB per
    // octave more. At 1x no oversampling
    // filter is in the way.
    struct Case
    {
        float lowCut, highCut;
        double frequency, wantedDecibels;
    };

    const Case cases[] = {
        { 20.0f, 20000.0f, 19845.0, 0.0 }, { 20.0f, 19999.0f, 19845.0, -3.01 }, { 20.0f, 19999.0f, 10000.0, 0.0 },
        { 20.0f, 20000.0f, 20.0, -0.90 },  { 40.0f, 20000.0f, 20.0, -13.21 },
    };

    for (const auto& c : cases)
    {
        auto settings = linearSettings();
        settings.oversampling = 0;
        settings.lowCut = c.lowCut;
        settings.highCut = c.highCut;
        EXPECT_NEAR (measure (settings, c.frequency).gainDecibels, c.wantedDecibels, 0.05)
            << "gain in dB at " << c.frequency << " Hz, cuts " << c.lowCut << " / " << c.highCut << " Hz";
    }
}

TEST (SignalChain, ACutFilterComesInAndGoesWithoutAClick)
{
    // A 1 kHz sine through the linear chain while the low cut moves from its
    // end to 21 Hz and back, and the high cut from its end to 19.9 kHz and
    // back: the output's second difference (where a click shows as a spike)
    // stays that of the sine.
    auto settings = linearSettings();
    Chain chain (settings);
    const auto n = 44100;
    auto left = sine (1000.0, 44100.0, n, 0.5f), right = left;

    for (int start = 0; start < n; start += 512)
    {
        const auto part = (start / 512) % 40;
        settings.lowCut = part >= 10 && part < 20 ? 21.0f : 20.0f;
        settings.highCut = part >= 25 && part < 35 ? 19900.0f : 20000.0f;
        chain.chain->setParameters (settings);
        float* channels[] = { left.data() + start, right.data() + start };
        chain.chain->process (channels, 2, std::min (512, n - start));
    }

    // The sine's own second difference is 0.5 (2 pi 1000 / 44100)^2 = 0.0102;
    // a filter switched in or out at once adds several times that.
    for (int i = 4410; i + 1 < n; ++i)
        ASSERT_LT (std::abs (left[(size_t) i + 1] - 2.0f * left[(size_t) i] + left[(size_t) i - 1]), 0.0106f)
            << "sample " << i;
}

TEST (SignalChain, HarmonicsJustAboveTheNyquistDoNotFoldBackAtAnyFactor)
{
    // A 5.7 kHz sine driven into Tube: its 4th harmonic, at 22.8 kHz, lies
    // just above the Nyquist of 44.1 kHz, where a half-band decimator still
    // passes much of it, and it would come back at 21.3 kHz. Both lines are
    // read over whole periods of 147 samples (multiples of 300 Hz), and the
    // 2nd harmonic shows that the even ones are there to fold.
    constexpr int period = 147, fundamentalBin = 19, foldedBin = 147 - 4 * 19, periods = 200;

    for (const auto factor : { 1, 2, 3 })
    {
        SCOPED_TRACE ("factor " + std::to_string (1 << factor));
        ChainSettings settings;
        settings.drive = 24.0f;
        settings.autoGain = false;
        settings.oversampling = factor;
        Chain chain (settings);

        auto left = sine (300.0 * fundamentalBin, 44100.0, 44100, 0.25f), right = left;
        chain.process (left, right);

        const auto line = [&] (int bin)
        {
            std::complex<double> sum;
            const auto start = left.size() - (size_t) (period * periods);

            for (size_t i = 0; i < (size_t) (period * periods); ++i)
                sum += (double) left[start + i]
                       * std::polar (1.0, -twoPi * (double) ((i * (size_t) bin) % period) / period);

            return std::abs (sum);
        };

        const auto fundamental = line (fundamentalBin);
        EXPECT_GT (20.0 * std::log10 (line (2 * fundamentalBin) / fundamental), -60.0) << "2nd harmonic, dBr";
        EXPECT_LT (20.0 * std::log10 (line (foldedBin) / fundamental), -130.0) << "21.3 kHz, dBr";
    }
}
