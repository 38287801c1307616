#pragma once
// Writes the new font of an import: the old font's bytes, block by block in
// their order, with only what the import changes rewritten. The file header,
// INF1 and unknown blocks are copied as they are; the glyph block keeps every
// tile whose pixels did not change; width entries are rewritten in place;
// the map blocks stay byte for byte unless the map changed, and are then
// replaced, where the first stood, by the fewest blocks that answer the new
// map.

#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "import/glyph_sources.hpp"
#include "import/import_edits.hpp"

namespace fontsheet {

struct RewriteSummary {
    std::uint32_t glyphsAdded = 0;
    std::uint32_t glyphsRedrawn = 0;
    std::uint32_t sheetsAdded = 0;
    std::uint64_t tilesChanged = 0;
    std::uint64_t tileCount = 0;
    std::uint64_t widthEntriesChanged = 0;
    bool mapsReplaced = false;
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::vector<std::string> notes;  // what the encoding could not keep exactly
    std::vector<std::string> editNotes;  // on the edited pages themselves, told as they are
};

// A new font as it was written: what changed, and the bytes that went to
// the target, kept for the rest of the run to walk, so that the target is
// never read back (a FIFO, or another run's font renamed over it since).
struct WrittenFont {
    RewriteSummary summary;
    std::unique_ptr<std::istream> bytes;
};

// Writes `target` from `font` (any position; it is read again from its
// start) and the edits, through a temporary file renamed when complete.
// `sheets` are those the export shows, with their block's grid: their
// block is the one rewritten. The failure, with nothing written, when the edits cannot be written into this
// font or the file cannot be written.
Expected<WrittenFont> writeImportedFont(std::istream& font, const DecodedImageInfo& sheets, const ImportEdits& edits,
                                        const std::filesystem::path& target);
// The same new font into `target`, in memory.
Expected<RewriteSummary> writeImportedFont(std::istream& font, const DecodedImageInfo& sheets, const ImportEdits& edits,
                                           std::ostream& target);

// New characters for the font: `glyphs` whose codes the maps of `contents`
// lack become glyphs after the last of the glyph block whose sheets
// `sheets` are, filling the last sheet's free cells and then new
// sheets of the same grid; with `replace`, those whose codes it has redraw
// their glyph and width entry in place. The grown glyph block and the last
// width block are rewritten whole, the new codes are answered by map blocks
// of their own behind the last one, and every other block is copied; blocks
// after the grown ones move by what those grew. A 32-bit field of the file
// header that held the old file's length (or its block count) is given the
// new one. `image` holds the font's sheets as the sheet store keeps them,
// `ground` the pixel of new sheets. The font as written, as
// writeImportedFont gives it; the failure, with nothing written, when the new
// glyphs do not fit the font's format.
Expected<WrittenFont> writeGrownFont(std::istream& font, const FontContents& contents, const DecodedImageInfo& sheets,
                                     const PixelImage& image, RgbaPixel ground, const std::vector<CellGlyph>& glyphs,
                                     bool replace, const std::filesystem::path& target);

}  // namespace fontsheet
