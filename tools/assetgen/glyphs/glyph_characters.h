// SPDX-License-Identifier: Zlib
// Which character each glyph code draws: the atlases are drawn from it and the
// scroll text is encoded with it.
#pragma once

#include <cstring>

// Index = glyph code. The punctuation is placed where the advance table has a
// cell wide enough for it.
constexpr char kGlyphCharacters[] =
    "abcdefghijklmnopqrstuvwxyz"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "0123456789"
    ".(:),?\";$+&[\\]=/<'@-|#!%*~>_";

static_assert(sizeof kGlyphCharacters - 1 == 90);

// The glyph code of a character, or -1 when no glyph draws it.
inline int glyph_code_of(char character) {
    if (character == '\0') return -1;
    const char* found = std::strchr(kGlyphCharacters, character);
    return found ? static_cast<int>(found - kGlyphCharacters) : -1;
}
