#pragma once

namespace StateText
{
// Well-formed UTF-8 in the strict sense: no overlong forms, no surrogates,
// nothing above U+10FFFF. JUCE's own check lets overlong forms through, and its
// parser then reads, say, C1 AD as a "-" that it cannot read back once written.
inline bool isStrictUtf8 (const char* text, int numBytes)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);

    for (int i = 0; i < numBytes && p[i] != 0;)
    {
        const auto c = p[i];
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (extra > 0 && i + extra >= numBytes)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = p[i + k];
            const auto lowest = k == 1 ? low : (unsigned char) 0x80;
            const auto highest = k == 1 ? high : (unsigned char) 0xbf;

            if (next < lowest || next > highest)
                return false;
        }

        i += extra + 1;
    }

    return true;
}
} // namespace StateText
