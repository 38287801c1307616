#pragma once
// The outputs a run was asked for beyond the DDS image. The PNG of the
// sheets and the bitmap font's pages are written band by band while the glyph
// blocks are read; the layout picture is drawn from the sheets a store keeps.
// All are put in place once the walk is over.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "layout/layout_page.hpp"
#include "png/streamed_pngs.hpp"
#include "sheets/sheet_store.hpp"

namespace fontsheet {

// An empty path asks for no such output.
struct ExportRequest {
    std::filesystem::path png;  // the stacked sheets as one PNG
    std::filesystem::path bmfont;  // bitmap-font descriptor, pages beside it
    std::filesystem::path layout;  // picture of the glyph layout
    std::uint32_t layoutScale = 0;  // its picture pixels a sheet pixel; 0: the default
    std::filesystem::path html;  // the layout as an HTML page
    LayoutPageContent page;  // what the page shows beside the sheets
    std::string faceName;
    bool unicodeCodes = false;  // the descriptor's ids are Unicode code points
    BmfontOptions bmfontOptions;
    bool check = false;  // the layout is checked, ink and all
    // Whether the run must hand the decoded sheets to these outputs.
    bool needsSheets() const;
};

// What the exports put in place.
struct ExportResult {
    bool pngWritten = false;
};

class ExportSinks {
public:
    explicit ExportSinks(ExportRequest request);
    ExportSinks(const ExportSinks&) = delete;
    ExportSinks& operator=(const ExportSinks&) = delete;

    // The sinks that take the glyph blocks' sheets for the requested
    // outputs, in the order they want them; empty when none needs them.
    SheetSinks sinks() const { return sinks_; }
    // The whole sheets of the last complete image, kept for the layout
    // picture, the page and the check (none kept for other outputs).
    const SheetStore& sheets() const { return store_; }
    // What the page shows, which the check fills in after the walk.
    LayoutPageContent& page() { return request_.page; }

    // After the walk of `font`: puts every requested output in place. Each
    // one that cannot be written prints one diagnostic and counts as an
    // output failure of the run.
    ExportResult finish(const FontContents& font);

private:
    ExportRequest request_;
    StreamedPngs streamed_;
    SheetStore store_;  // the whole sheets, for the picture, the page and the check only
    std::vector<SheetSink*> sinks_;
};

}  // namespace fontsheet
