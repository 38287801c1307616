#pragma once
// New characters for a font, from another tool's bitmap-font descriptor
// with its pages or from a TrueType/OpenType font rendered through
// FreeType, each drawn into a cell of the font's grid on the font's own
// baseline, with the width entry that lays it out as its source does.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/texel_colours.hpp"
#include "sheets/pixel_image.hpp"

namespace fontsheet {

struct GlyphSourceOptions {
    std::string chars;  // --chars: the characters a TrueType font gives, UTF-8; "@FILE" reads them from FILE
    std::optional<std::uint32_t> pixelSize;  // --size
    std::optional<RgbaPixel> ink;  // --ink
    std::optional<std::uint32_t> baseline;  // --baseline: rows from a cell's top to the baseline
    // Of a descriptor, only the characters of these codes (all when empty).
    std::vector<std::uint32_t> onlyCodes;
};

// One character drawn into a cell: `pixels` is the whole cell, row by row.
struct CellGlyph {
    std::uint16_t code = 0;
    std::vector<RgbaPixel> pixels;  // cellWidth x cellHeight
    std::uint8_t leftOffset = 0;
    std::uint8_t width = 0;
};

struct FontLooks {
    RgbaPixel ground{};  // the sheets' most common pixel
    RgbaPixel ink{};  // the colour of full ink
    std::uint32_t baseline = 0;  // rows from a cell's top to the baseline (ink stands above it)
    std::uint32_t capHeight = 0;  // rows of ink of a capital letter above the baseline; 0 when unknown
    std::uint32_t leftOffset = 0;  // the most common left offset of the width entries
    std::string baselineHow;  // how the baseline was found, for the note
};

// What the font's own glyphs show: measured on the sheets (`image`, as the
// sheet store holds them) through the run's maps and widths.
FontLooks measureFontLooks(const FontContents& font, const GlyphLayout& layout, const PixelImage& image,
                           const GlyphSourceOptions& options);

struct GlyphSourceResult {
    std::vector<CellGlyph> glyphs;  // in ascending code order
    std::vector<std::string> notes;
};

// The characters of `source` (a descriptor in any form or a TrueType or
// OpenType font with options.chars), each placed in a cell of `layout`.
// The failure names every character that does not fit, or what is wrong
// with the source.
Expected<GlyphSourceResult> readGlyphSource(const std::filesystem::path& source, const GlyphLayout& layout,
                                            const FontLooks& looks, const GlyphSourceOptions& options);

// Whether `bytes` open like a font file FreeType reads (TrueType, OpenType,
// a collection).
bool looksLikeOutlineFont(std::string_view bytes);

}  // namespace fontsheet
