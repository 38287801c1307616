#pragma once
// What an import changes in the font that the run has just walked: the
// sheets' pixels, width entries and the character map, worked out from an
// edited bitmap-font descriptor with its pages, or from one PNG of the
// stacked sheets. Nothing here touches a file but the ones it reads.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "export/pixel_image.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_layout.hpp"
#include "glyphs/texel_colours.hpp"
#include "import/map_builder.hpp"

namespace fontsheet {

struct WidthEntryChange {
    std::uint32_t glyph = 0;  // position in the width table
    std::uint8_t leftOffset = 0;
    std::uint8_t width = 0;
};

struct ImportEdits {
    // All sheets stacked, rows top to bottom.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<RgbaPixel> pixels;
    bool anyTranslucent = false;

    std::vector<WidthEntryChange> widthChanges;  // ascending glyphs, each entry changed
    bool mapsChanged = false;
    CodeAnswers answers{};  // the new map; valid when mapsChanged
    std::vector<std::string> notes;  // for standard error: what the font cannot hold and was left out

    // Char lines for codes the font lacks: new glyphs, added after the other
    // edits are written, on the descriptor's `base` as the font's baseline.
    std::vector<std::uint32_t> newCodes;
    std::uint32_t descriptorBase = 0;

    // Pages saved without alpha: the rows of the stacked sheets each gave,
    // and how a message names it ("font.fnt:3: page font_0.png").
    struct PageWithoutAlpha {
        std::uint32_t firstRow = 0;
        std::uint32_t rowCount = 0;
        std::string name;
    };
    std::vector<PageWithoutAlpha> pagesWithoutAlpha;
};

// The edits of `source`: a PNG of the stacked sheets when it ends in .png
// (any case), else a descriptor with its pages. `layout` and `sheets` are
// those of the last glyph block, which the import rewrites; the maps and the
// widths are the run's; `fontFace` is the face the export writes for the
// font, which a descriptor for another font does not give. The failure when
// anything is wrong.
Expected<ImportEdits> readImportEdits(const std::filesystem::path& source, const GlyphLayout& layout,
                                      const DecodedImageInfo& sheets, const std::string& fontFace);

// Reads a descriptor whole (a regular file of a bounded size); the failure
// saying why when it cannot.
MaybeFailure readDescriptorFile(const std::filesystem::path& path, std::string& text);

}  // namespace fontsheet
