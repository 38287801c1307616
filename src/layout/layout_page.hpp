#pragma once
// The layout as one self-contained HTML page: the sheets embedded as PNG
// data, every cell's glyph, codes, width entry and rectangle in one JSON
// object, and a small script to zoom, point at cells, search codes and walk
// the check's findings. Nothing in it reaches the network.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/font_contents.hpp"
#include "export/bmfont_export.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "layout/layout_findings.hpp"
#include "sheets/pixel_image.hpp"

namespace fontsheet {

// A hostile font may describe millions of tiny sheets: a page shows as many
// as a bitmap font is written with.
inline constexpr std::uint32_t largestLayoutPageSheetCount = largestBmfontPageCount;

struct LayoutPageContent {
    std::string fontName;  // shown as the page's title
    bool checked = false;  // whether `findings` come from a check (--check)
    bool unicodeCodes = false;  // the codes are known to be Unicode, not assumed
    LayoutFindings findings;
};

// Writes the page of `sheets` (`info` their geometry and the grid of their
// block) and the font's characters on them to `target` through a temporary
// file renamed when complete. The failure when the sheets are too many or
// the file cannot be written (the previous one is then left as it was).
MaybeFailure writeLayoutPage(const std::filesystem::path& target, const PixelImage& sheets,
                             const DecodedImageInfo& info, const FontContents& font, const LayoutPageContent& content);

}  // namespace fontsheet
