/*
 * Renders characters through FreeType and copies the results into plain structures that outlive
 * it. The library is opened, the face loaded and its size set, in that order; then each character
 * is loaded into the face's one glyph slot and copied out before the next load overwrites it. A
 * step that fails throws, and the owning pointers close what was opened.
 */
#include "tools/glyph_rendering.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <stdexcept>
#include <string>

namespace fontsheet::tools {
namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Rounds 26.6 fixed point to whole pixels: 100 (1.56) gives 132 >> 6 = 2, and 95 (1.48) gives 1.
int roundedPixels(FT_Pos value26Dot6) { return static_cast<int>((value26Dot6 + 32) >> 6); }

}  // namespace

RenderedTypeface renderPrintableAscii(const std::filesystem::path& typefaceFile, int pixelSize) {
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) throw std::runtime_error("cannot start the glyph renderer");
    const std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);

    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), typefaceFile.string().c_str(), 0, &rawFace) != 0) {
        throw std::runtime_error("cannot load typeface " + typefaceFile.string());
    }
    // Declared after `library` and so destroyed before it; FT_Done_FreeType also frees the faces
    // still open, which FT_Done_Face must not touch afterwards.
    const std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        throw std::runtime_error("typeface " + typefaceFile.string() + " cannot be scaled");
    }

    RenderedTypeface typeface;
    typeface.ascender = roundedPixels(face->size->metrics.ascender);
    // FreeType gives the descender as negative below the baseline, hence the sign change.
    typeface.descender = -roundedPixels(face->size->metrics.descender);
    for (int code = firstPrintableCode; code <= lastPrintableCode; ++code) {
        if (FT_Load_Char(face.get(), static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
            throw std::runtime_error("cannot render character " + std::to_string(code));
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        GlyphBitmap glyph;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.bearingX = slot->bitmap_left;
        glyph.bearingY = slot->bitmap_top;
        glyph.advance = roundedPixels(slot->advance.x);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
        for (int y = 0; y < glyph.height; ++y) {
            // Source rows lie `pitch` bytes apart, which may exceed the width, while `coverage` is
            // packed without gaps. A space has no rows and keeps just its advance.
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < glyph.width; ++x) {
                glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)] = row[x];
            }
        }
        // Pushed in code order, so a glyph's index is its code minus 32.
        typeface.glyphs.push_back(std::move(glyph));
    }
    return typeface;
}

}  // namespace fontsheet::tools
