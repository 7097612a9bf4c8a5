#pragma once

// Everything that differs between the JUCE 7.0.5 that Debian ships and the
// JUCE 8 this code is written for lives here, and nowhere else.

#include <juce_core/juce_core.h>

#if __has_include(<juce_graphics/juce_graphics.h>) && defined(JUCE_MODULE_AVAILABLE_juce_graphics) \
    && JUCE_MODULE_AVAILABLE_juce_graphics
    #include <juce_graphics/juce_graphics.h>
    #define EMBRAX_COMPAT_HAS_GRAPHICS 1
#else
    #define EMBRAX_COMPAT_HAS_GRAPHICS 0
#endif

#if __has_include(<juce_audio_formats/juce_audio_formats.h>) && defined(JUCE_MODULE_AVAILABLE_juce_audio_formats) \
    && JUCE_MODULE_AVAILABLE_juce_audio_formats
    #include <juce_audio_formats/juce_audio_formats.h>
    #define EMBRAX_COMPAT_HAS_AUDIO_FORMATS 1
#else
    #define EMBRAX_COMPAT_HAS_AUDIO_FORMATS 0
#endif

#if __has_include(<juce_gui_basics/juce_gui_basics.h>) && defined(JUCE_MODULE_AVAILABLE_juce_gui_basics) \
    && JUCE_MODULE_AVAILABLE_juce_gui_basics
    #include <juce_gui_basics/juce_gui_basics.h>
    #define EMBRAX_COMPAT_HAS_GUI_BASICS 1
#else
    #define EMBRAX_COMPAT_HAS_GUI_BASICS 0
#endif

#include <memory>
#include <type_traits>

namespace embrax::compat
{

/** Exact floating-point comparison, for the places where exactness is meant.
    JUCE 8 has juce::exactlyEqual; 7.0.5 does not. */
template <typename Type>
constexpr bool exactlyEqual (Type a, Type b) noexcept
{
    static_assert (std::is_floating_point_v<Type>);
#if JUCE_MAJOR_VERSION >= 8
    return juce::exactlyEqual (a, b);
#else
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wfloat-equal")
    return a == b;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#endif
}

#if EMBRAX_COMPAT_HAS_GRAPHICS

/** A font of the default sans-serif typeface with the given height, style and
    kerning factor. JUCE 8 builds fonts from FontOptions (its other Font
    constructors are deprecated); 7.0.5 has no FontOptions. */
inline juce::Font makeFont (float height, const juce::String& style, float kerningFactor)
{
    #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions().withHeight (height).withStyle (style).withKerningFactor (kerningFactor));
    #else
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, height).withExtraKerningFactor (kerningFactor);
    #endif
}

/** The advance width of a line of text in the given font, the same on both
    versions (Font::getStringWidthFloat is deprecated on 8, and the static
    GlyphArrangement::getStringWidth is missing on 7.0.5). */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

#endif

#if EMBRAX_COMPAT_HAS_AUDIO_FORMATS

/** A writer of the given format onto the stream, or nullptr if the format
    cannot write these settings. On success the writer owns the stream and
    `stream` is left empty; on failure the stream stays where it was.
    A bit depth of 32 gives floating-point samples where the format has them.
    8.0.9 deprecates the overloads taking a raw stream and loose arguments in
    favour of AudioFormatWriterOptions, which 7.0.5 does not have. */
inline std::unique_ptr<juce::AudioFormatWriter> createWriterFor (juce::AudioFormat& format,
                                                                 std::unique_ptr<juce::OutputStream>& stream,
                                                                 double sampleRate,
                                                                 int numChannels,
                                                                 int bitsPerSample)
{
    #if JUCE_VERSION >= 0x080009
    return format.createWriterFor (stream,
                                   juce::AudioFormatWriterOptions()
                                       .withSampleRate (sampleRate)
                                       .withNumChannels (numChannels)
                                       .withBitsPerSample (bitsPerSample));
    #else
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    if (writer != nullptr)
        stream.release();

    return writer;
    #endif
}

#endif

#if EMBRAX_COMPAT_HAS_GUI_BASICS

/** A window's vertical-blank listener with the same callback on both versions:
    JUCE 8 passes the time of the blank, 7.0.5 nothing. */
struct VBlankListener : juce::ComponentPeer::VBlankListener
{
    virtual void onVBlankTick() = 0;

    #if JUCE_MAJOR_VERSION >= 8
    void onVBlank (double) final { onVBlankTick(); }
    #else
    void onVBlank() final { onVBlankTick(); }
    #endif
};

#endif

#if JUCE_LINUX
/** Delivers the messages waiting on the message thread (posted callbacks,
    window events), for at most `milliseconds`, without a modal loop; for
    programs that drive a real window themselves, such as tests. The
    dispatcher is a free function of JUCE's Linux messaging on both versions,
    in juce:: on 7.0.5 and in juce::detail:: on 8. */
void dispatchMessagesFor (int milliseconds);
#endif

} // namespace embrax::compat

#if JUCE_LINUX
    #if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
    #else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
    #endif

inline void embrax::compat::dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);

    do
    {
    #if JUCE_MAJOR_VERSION >= 8
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
    #else
        if (! juce::dispatchNextMessageOnSystemQueue (true))
    #endif
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
#endif

/** Placed in a LookAndFeel subclass: on JUCE 8, makes the stock widgets lay
    out text with legacy font metrics, so text sits where it does on 7.0.5
    (which has no choice of metrics). Expands to nothing on 7.0.5. */
#if JUCE_MAJOR_VERSION >= 8
    #define EMBRAX_COMPAT_LEGACY_METRICS_OVERRIDE \
        juce::TypefaceMetricsKind getDefaultMetricsKind() const override { return juce::TypefaceMetricsKind::legacy; }
#else
    #define EMBRAX_COMPAT_LEGACY_METRICS_OVERRIDE
#endif
