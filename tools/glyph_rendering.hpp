#pragma once
// Renders the printable ASCII characters of a scalable typeface into
// anti-aliased coverage bitmaps.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fontsheet::tools {

inline constexpr int firstPrintableCode = 32;
inline constexpr int lastPrintableCode = 126;
inline constexpr int printableCount = lastPrintableCode - firstPrintableCode + 1;

struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int bearingX = 0;  // from the pen position to the bitmap's left edge
    int bearingY = 0;  // from the baseline up to the bitmap's top edge
    int advance = 0;  // pen movement to the next glyph, in pixels
    std::vector<std::uint8_t> coverage;  // row by row from the top, 0 to 255
};

struct RenderedTypeface {
    int ascender = 0;  // pixels above the baseline
    int descender = 0;  // pixels below the baseline, positive
    std::vector<GlyphBitmap> glyphs;  // codes 32 to 126 in order
};

// Throws std::runtime_error when the typeface cannot be loaded.
RenderedTypeface renderPrintableAscii(const std::filesystem::path& typefaceFile, int pixelSize);

}  // namespace fontsheet::tools
