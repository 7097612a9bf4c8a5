#pragma once

/** Everything the signal chain is told, as plain values in the units of the
    plug-in's parameters. A float that is no number (which a host can send) is
    ignored: what it drives keeps its present target. */
struct ChainSettings
{
    float drive = 12.0f; // dB, 0..48
    float tone = 0.0f; // tilt in dB, -6..6
    float heat = 40.0f; // percent, 0..100
    float crunch = 0.0f; // percent, 0..100
    float bias = 0.0f; // percent, -100..100
    float lowCut = 20.0f; // corner in Hz, 20..500
    float highCut = 20000.0f; // corner in Hz, 2000..20000
    float mix = 100.0f; // wet share in percent, 0..100
    float output = 0.0f; // dB, -24..12
    bool autoGain = true;
    int model = 0; // 0..4, see SaturationModel
    int oversampling = 2; // index 0..3, factor 2^index
    bool bypass = false;
};
