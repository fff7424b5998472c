// Faces for ExtTextOutA: a font name, weight and pixel height resolved through
// fontconfig to a file, opened with FreeType and cached for the whole run, since
// the program creates a font for every frame it draws.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace softgdi {

// Columns begin..end-1 of one row of a glyph's bitmap, all ink.
struct InkRun {
    int row;
    int begin;
    int end;
};

struct Glyph {
    bool loaded = false;
    int left = 0; // bitmap offset from the pen position
    int top = 0;  // bitmap rows above the baseline
    int width = 0;
    int height = 0;
    int advance = 0; // whole pixels
    // The ink (monochrome rendering) as runs along rows, top row first: text is
    // drawn a run at a time rather than testing every cell of the bitmap.
    std::vector<InkRun> runs;
};

struct FontFace {
    std::string file;
    int ascent = 0;
    int descent = 0;
    bool synthesizeBold = false;
    void* ftFace = nullptr; // FT_Face, kept out of this header
    std::array<Glyph, 256> glyphs{};

    int Height() const { return ascent + descent; }
    // The glyph of one byte of ANSI text (read as Latin-1).
    const Glyph& GlyphFor(unsigned char c);
};

// lfHeight as GDI takes it: negative = character (em) height, positive = cell
// height, 0 = a default size. Returns nullptr when no face can be found at all.
FontFace* FindFace(const std::string& name, int lfHeight, int weight);

} // namespace softgdi
