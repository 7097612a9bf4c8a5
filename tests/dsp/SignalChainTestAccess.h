/*
 * Forwards to members of a SignalChain that are closed to other code, so tests can inspect them
 * between calls. Apart from baseSampleRate, the accessors return references to the live objects,
 * so later changes in the chain show through them.
 */
#pragma once

#include "dsp/SignalChain.h"

/** Read access to the chain's inner state (the chain befriends it). */
struct SignalChainTestAccess
{
    explicit SignalChainTestAccess (SignalChain& c) :
        chain (c)
    {
    }

    auto& lowCutSmoothed() { return chain.lowCutSmoothed; }
    auto& highCutSmoothed() { return chain.highCutSmoothed; }
    auto& crunchSmoothed() { return chain.crunchSmoothed; }
    auto& toneSmoothed() { return chain.toneSmoothed; }
    auto& mixSmoothed() { return chain.mixSmoothed; }
    auto& outputGainSmoothed() { return chain.outputGainSmoothed; }
    auto& bypassSmoothed() { return chain.bypassSmoothed; }
    auto& autoGain() { return chain.autoGain; }
    auto& saturator() { return chain.saturator; }
    auto& dryDelay() { return chain.dryDelay; }
    auto& lowCutFilter() { return chain.lowCutFilter; }
    auto& dcBlocker() { return chain.dcBlocker; }
    double baseSampleRate() const { return chain.baseSampleRate; }

    /* Held by reference, not owned: the chain must outlive this object. */
    SignalChain& chain;
};
