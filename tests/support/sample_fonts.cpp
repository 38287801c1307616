/*
 * Lists the sample fonts on disk and builds one small font in memory for edge cases of empty
 * glyphs.
 */
#include "support/sample_fonts.hpp"

#include <algorithm>

#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet::testing {

std::vector<std::filesystem::path> sampleFonts() {
    std::vector<std::filesystem::path> samples;
    for (const auto& entry : std::filesystem::directory_iterator(FONTSHEET_SAMPLE_FONTS_DIRECTORY))
        if (entry.path().extension() == ".fsh") samples.push_back(entry.path());
    // directory_iterator gives no fixed order.
    std::sort(samples.begin(), samples.end());
    return samples;
}

Bytes emptyGlyphsOnTheEdgeFont() {
    testing::GlyphBlockFields fields = glyphSheetFields(1, 8, 8, 3, 2, 1);
    fields.cellWidth = 4;
    // Two 8 x 8 sheets stacked, one byte a pixel.
    Bytes raster(8 * 16);
    // All 128 values differ, since 251 is prime and above 127, so a misplaced pixel shows.
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i * 37 % 251);
    return FontWriter()
        .block("WID1", widthBlockBody({{0, 4}, {4, 0}, {1, 2}, {4, 0}}))
        .block("GLY1", glyphBlockBodyFromRaster(fields, raster))
        .block("MAP1", linearMapBody(65, 68))
        .bytes();
}

}  // namespace fontsheet::testing
