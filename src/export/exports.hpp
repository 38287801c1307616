#pragma once
// The outputs a run was asked for beyond the DDS image, written once the walk
// is over from the sheets the store kept.

#include <cstdint>
#include <filesystem>
#include <string>

#include "export/layout_page.hpp"
#include "export/sheet_store.hpp"

namespace fontsheet {

// An empty path asks for no such output.
struct ExportRequest {
    std::filesystem::path png;     // the stacked sheets as one PNG
    std::filesystem::path bmfont;  // bitmap-font descriptor, pages beside it
    std::filesystem::path layout;  // picture of the glyph layout
    std::uint32_t layoutScale = 0; // its picture pixels a sheet pixel; 0: the default
    std::filesystem::path html;    // the layout as an HTML page
    LayoutPageContent page;        // what the page shows beside the sheets
    std::string faceName;
    bool unicodeCodes = false;  // the descriptor's ids are Unicode code points
    // Whether the run must keep the decoded sheets for these outputs.
    bool check = false;            // the layout is checked, ink and all
    bool needsSheets() const;
};

// What writeExports put in place.
struct ExportResult {
    bool pngWritten = false;
};

// Writes every requested output. Each one that cannot be written prints one
// diagnostic and counts as an output failure of the run.
ExportResult writeExports(const ExportRequest& request, const SheetStore& store);

}  // namespace fontsheet
