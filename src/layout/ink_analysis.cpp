/*
 * Separates ink from background on decoded glyph sheets. groundOf tallies the colours of pixels
 * outside the glyphs' expected places and takes the most common one as the ground. isInk compares
 * a single pixel with that ground, and inkColumnsOf applies it across a cell to find the outermost
 * inked columns. One ground serves the whole stack of sheets, so it has to be known before a cell
 * is measured.
 */
#include "layout/ink_analysis.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fontsheet {
namespace {

// Counts colours up to a bound: the ground, if there is one, is among the
// first ones met.
class ColourCounts {
public:
    void add(const std::uint8_t* pixel, std::uint8_t channels) {
        const RgbaPixel c = rgbaOfPixel(pixel, channels);
        // Red sits in the top byte and alpha in the lowest; mostCommon unpacks them in the same
        // order and breaks ties by this packed value. Once the bound is reached new colours are
        // dropped, while known ones go on counting.
        const std::uint32_t key =
            std::uint32_t{c.red} << 24 | std::uint32_t{c.green} << 16 | std::uint32_t{c.blue} << 8 | c.alpha;
        if (const auto at = counts_.find(key); at != counts_.end())
            ++at->second;
        else if (counts_.size() < countedColours)
            counts_.emplace(key, 1);
    }
    bool empty() const { return counts_.empty(); }
    // The most common colour; of equally common ones the lowest.
    Ground mostCommon() const {
        // With nothing counted, best stays 0 and the ground comes out clear. The tie rule keeps
        // the result independent of the map's unspecified order.
        std::uint32_t best = 0;
        std::uint64_t most = 0;
        for (const auto& [key, count] : counts_) {
            if (count > most || (count == most && key < best)) {
                most = count;
                best = key;
            }
        }
        Ground ground;
        ground.colour = {static_cast<std::uint8_t>(best >> 24), static_cast<std::uint8_t>(best >> 16),
                         static_cast<std::uint8_t>(best >> 8), static_cast<std::uint8_t>(best)};
        ground.clear = ground.colour[3] < 128;
        return ground;
    }

private:
    static constexpr std::size_t countedColours = 4096;
    std::unordered_map<std::uint32_t, std::uint64_t> counts_;
};

}  // namespace

Ground groundOf(const PixelImage& sheets, const SheetGrid& grid, const WidthTable& widths, std::uint64_t lastGlyph) {
    // Per glyph: the columns of the sheet its width rectangle covers, or its
    // whole cell where it has no width entry (its ink may lie anywhere).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered(lastGlyph + 1);
    for (std::uint64_t glyph = 0; glyph <= lastGlyph; ++glyph) {
        const std::optional<GridCell> cell = grid.cellOf(glyph);
        if (!cell) continue;
        covered[glyph] = {cell->left, cell->right};
        // The pairs are half-open columns of the sheet. A cell from 16 to 32 with offset 2 and
        // width 10 covers 18 to 28, so its columns 16, 17 and 28 to 31 count towards the ground.
        if (const std::optional<WidthEntry> entry = widths.entryAt(static_cast<std::uint16_t>(glyph)))
            covered[glyph] = {cell->left + entry->leftOffset, cell->left + entry->leftOffset + entry->width};
    }
    ColourCounts outside;
    const std::uint8_t* pixel = sheets.pixels.data();
    for (std::uint64_t y = 0; y < sheets.height; ++y) {
        // The image row gives both the sheet and the row within it, so grid.sheetHeight() must not
        // be 0.
        const auto sheet = static_cast<std::uint32_t>(y / grid.sheetHeight());
        const std::uint64_t yInSheet = y % grid.sheetHeight();
        for (std::uint64_t x = 0; x < sheets.width; ++x, pixel += sheets.channels) {
            const std::optional<std::uint64_t> glyph = grid.glyphAt(sheet, x, yInSheet);
            if (glyph && *glyph <= lastGlyph && x >= covered[*glyph].first && x < covered[*glyph].second) continue;
            outside.add(pixel, sheets.channels);
        }
    }
    if (!outside.empty()) return outside.mostCommon();
    ColourCounts all;
    // sheets.channels must not be 0 here, or the loop would never advance.
    for (std::size_t at = 0; at + sheets.channels <= sheets.pixels.size(); at += sheets.channels)
        all.add(sheets.pixels.data() + at, sheets.channels);
    return all.mostCommon();
}

bool isInk(const std::uint8_t* pixel, std::uint8_t channels, const Ground& ground) {
    const RgbaPixel c = rgbaOfPixel(pixel, channels);
    // On a clear ground the colour plays no part. On an opaque one, where a ground channel is 255
    // and the others match, 190 is ink (distance 65) and 191 is not (distance 64).
    if (ground.clear) return c.alpha > inkThreshold;
    if (c.alpha <= inkThreshold) return false;
    const int distance =
        std::max({std::abs(int{c.red} - int{ground.colour[0]}), std::abs(int{c.green} - int{ground.colour[1]}),
                  std::abs(int{c.blue} - int{ground.colour[2]})});
    return distance > inkThreshold;
}

std::optional<InkColumns> inkColumnsOf(const PixelImage& sheets, const SheetGrid& grid, const GridCell& cell,
                                       const Ground& ground) {
    // A cell may reach past its sheet or the image, so the scan is cut to what both hold.
    const std::uint64_t right = std::min<std::uint64_t>({cell.right, grid.sheetWidth(), sheets.width});
    const std::uint64_t bottom = std::min<std::uint64_t>(cell.bottom, grid.sheetHeight());
    std::optional<InkColumns> ink;
    for (std::uint64_t y = cell.top; y < bottom; ++y) {
        // Row in the stacked image: row 5 of sheet 2, with sheets 128 pixels high, is row 261.
        // Later rows lie further down, so the first one past the image ends the scan.
        const std::uint64_t row = std::uint64_t{cell.sheet} * grid.sheetHeight() + y;
        if (row >= sheets.height) break;
        const std::uint8_t* pixels = sheets.row(static_cast<std::uint32_t>(row));
        for (std::uint64_t x = cell.left; x < right; ++x) {
            if (!isInk(pixels + x * sheets.channels, sheets.channels, ground)) continue;
            const std::uint64_t column = x - cell.left;
            if (!ink) ink = InkColumns{column, column};
            ink->first = std::min(ink->first, column);
            ink->last = std::max(ink->last, column);
        }
    }
    return ink;
}

}  // namespace fontsheet
