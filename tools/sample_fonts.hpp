#pragma once
// The sample fonts shipped under samples/: printable ASCII rendered from a
// freely licensed typeface onto several glyph sheets, one font per texture
// format, with widths and character maps that fit the glyphs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "glyphs/texture_format.hpp"
#include "support/font_writer.hpp"

namespace fontsheet::tools {

// How glyphs are ordered on the sheets, and so which map finds them.
enum class GlyphOrder {
    codeOrder,  // glyph i shows code 32 + i
    lettersFirst,  // A-Z, a-z, then digits, then the rest in code order
    digitsFirst,  // 0-9, then A-Z, a-z, then the rest in code order
};

enum class MapScheme {
    linear,  // one linear map over 32 to 126 (code order only)
    table,  // one table map over 32 to 126
    sparse,  // one sparse map over 32 to 126, pairs in glyph order
    mixed,  // linear over 32 to 63, table over 64 to 95, sparse over 96 to 126 (code order only)
};

struct SampleDescription {
    std::string fileName;
    std::string typefaceFile;  // in the typeface directory
    std::string typefaceName;
    int pixelSize = 14;
    TextureFormat textureFormat = TextureFormat::I4;
    std::uint16_t cellWidth = 16;
    std::uint16_t cellHeight = 20;
    std::uint16_t glyphsPerRow = 8;
    std::uint16_t rowsPerSheet = 4;
    GlyphOrder order = GlyphOrder::codeOrder;
    MapScheme maps = MapScheme::linear;
};

const std::vector<SampleDescription>& sampleDescriptions();

// Throws std::runtime_error when the typeface cannot be rendered.
testing::Bytes buildSampleFont(const SampleDescription& sample, const std::filesystem::path& typefaceDirectory);

// The payload of one square sheet of `sheetSide` pixels for the benchmarks:
// cells of `cellSide` pixels, every one holding a printable ASCII glyph of
// DejaVu Sans at `pixelSize` (codes 32 to 126 over and over), drawn and
// converted as the samples are. Throws std::runtime_error when the typeface
// cannot be rendered.
testing::Bytes glyphSheetPayload(TextureFormat format, int sheetSide, int cellSide, int pixelSize,
                                 const std::filesystem::path& typefaceDirectory);

// Writes every sample into `directory`, which is created if need be.
void writeSampleFonts(const std::filesystem::path& directory, const std::filesystem::path& typefaceDirectory);

}  // namespace fontsheet::tools
