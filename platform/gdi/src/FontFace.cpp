/*
 * Turns a font name, height and weight into a shared face with its metrics, and renders that
 * face's glyphs as runs of ink. FindFace looks in one process-wide cache under its mutex; on a
 * miss OpenFace has fontconfig pick a file through Resolve, opens it with FreeType and fixes the
 * pixel size. GlyphFor then rasterises a character the first time it is asked for and answers from
 * the face's table after that.
 */
#include "FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace softgdi {
namespace {

struct FaceKey {
    std::string name;
    int lfHeight;
    bool bold;
    auto operator<=>(const FaceKey&) const = default;
};

struct FaceCache {
    std::mutex mutex;
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    std::map<FaceKey, std::unique_ptr<FontFace>> faces;
};

FaceCache& Cache() {
    // Never destroyed: fonts handed out stay valid until the process ends.
    static FaceCache* cache = new FaceCache;
    return *cache;
}

struct ResolvedFile {
    std::string path;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
};

bool Resolve(const std::string& name, bool bold, ResolvedFile& out) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        // The string belongs to match, so it is copied before that pattern is destroyed.
        out.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &out.weight);
    }
    FcPatternDestroy(match);
    return ok;
}

int RoundToPixels(double value) {
    return static_cast<int>(std::lround(value));
}

// Needs the cache's mutex held, as it starts fontconfig and FreeType on first use. A failure
// leaves no face cached, so the next request tries again.
std::unique_ptr<FontFace> OpenFace(FaceCache& cache, const FaceKey& key) {
    if (!cache.fontconfigReady) {
        if (!FcInit())
            return nullptr;
        cache.fontconfigReady = true;
    }
    if (!cache.library && FT_Init_FreeType(&cache.library) != 0)
        return nullptr;

    ResolvedFile resolved;
    if (!Resolve(key.name, key.bold, resolved))
        return nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(cache.library, resolved.path.c_str(), resolved.index, &ft) != 0)
        return nullptr;

    auto face = std::make_unique<FontFace>();
    face->file = resolved.path;
    face->ftFace = ft;
    // Fontconfig returns the nearest font it has, so a bold request can come back with a lighter
    // file; the weight is then added by emboldening each glyph.
    face->synthesizeBold = key.bold && resolved.weight < FC_WEIGHT_DEMIBOLD;

    // GDI sizes a font by its Windows ascent and descent: a negative height is the
    // em size, a positive one the whole cell (ascent + descent).
    double winAscent = ft->ascender;
    double winDescent = -ft->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    const double unitsPerEm = ft->units_per_EM ? ft->units_per_EM : 2048;
    int em = 0;
    // With 2048 units an em, ascent 1854 and descent 434, a height of 20 gives 20 * 2048 / 2288 =
    // 17.9, so em 18; ascent and descent then round to 16 and 4, the 20 asked for. A height of -20
    // gives em 20 directly.
    if (key.lfHeight < 0)
        em = -key.lfHeight;
    else if (key.lfHeight > 0)
        em = RoundToPixels(key.lfHeight * unitsPerEm / (winAscent + winDescent));
    else
        em = 13;
    if (em < 1)
        em = 1;
    face->ascent = RoundToPixels(winAscent * em / unitsPerEm);
    face->descent = RoundToPixels(winDescent * em / unitsPerEm);
    FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(em));
    return face;
}

} // namespace

const Glyph& FontFace::GlyphFor(unsigned char c) {
    Glyph& glyph = glyphs[c];
    if (glyph.loaded)
        return glyph;
    // Set before the attempt, so a character that fails to load or render stays an empty glyph of
    // zero advance and is not tried again.
    glyph.loaded = true;
    auto ft = static_cast<FT_Face>(ftFace);
    // Monochrome, hinted: the result is crisp ink-or-paper pixels, like text drawn
    // without font smoothing, and the same on every run.
    if (FT_Load_Char(ft, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
        return glyph;
    if (synthesizeBold)
        FT_GlyphSlot_Embolden(ft->glyph);
    if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) != 0)
        return glyph;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    glyph.left = ft->glyph->bitmap_left;
    glyph.top = ft->glyph->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    // Advances are in 1/64 pixel: 480, or 7.5 pixels, becomes 512 >> 6 = 8.
    glyph.advance = static_cast<int>((ft->glyph->advance.x + 32) >> 6);
    for (int row = 0; row < glyph.height; ++row) {
        const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        // Monochrome bitmaps hold eight pixels a byte, leftmost in the top bit: column 10 is in
        // byte 1, shifted right by 5.
        auto ink = [&](int col) {
            return bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[col >> 3] >> (7 - (col & 7))) & 1) != 0
                                                           : src[col] >= 128;
        };
        // A row of paper, ink, ink, paper, ink gives the runs 1..3 and 4..5, the end exclusive.
        for (int col = 0; col < glyph.width;) {
            if (!ink(col)) {
                ++col;
                continue;
            }
            const int begin = col;
            while (col < glyph.width && ink(col))
                ++col;
            glyph.runs.push_back(InkRun{row, begin, col});
        }
    }
    return glyph;
}

FontFace* FindFace(const std::string& name, int lfHeight, int weight) {
    FaceCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    FaceKey key{name.empty() ? std::string("sans-serif") : name, lfHeight, weight >= 600};
    auto it = cache.faces.find(key);
    if (it != cache.faces.end())
        return it->second.get();
    auto face = OpenFace(cache, key);
    if (!face)
        return nullptr;
    // Taken before the move empties face; the object stays at this address because the map holds
    // only a pointer to it.
    FontFace* result = face.get();
    cache.faces.emplace(std::move(key), std::move(face));
    return result;
}

} // namespace softgdi
