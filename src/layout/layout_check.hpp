#pragma once
// Checks a font's layout against itself: the blocks as the font model reads
// them, the maps as the run's registry answers them (the first map that
// answers a code wins), the width table and the decoded sheets, and says what
// does not fit, each finding a warning (something a reader of the font gets
// wrong or loses) or a note (something worth a look).

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "common/font_contents.hpp"
#include "common/font_model.hpp"
#include "layout/layout_findings.hpp"
#include "sheets/sheet_store.hpp"

namespace fontsheet {

// A rectangle is much wider than its ink when it is at least twice the ink's
// columns plus this many.
inline constexpr std::uint32_t wideRectangleSlack = 4;

// Findings over `model` (the font's blocks, parsed with allowances of their
// own), what the walk read of the font (`contents`) and the sheets in
// `store`, in the order of the blocks they concern, the font's own first.
// Codes are written "code 0x41 (65)", or "code U+0041" when `unicodeCodes`
// says the font's codes are Unicode.
LayoutFindings checkLayout(const FontModel& model, std::uint64_t fileSize, const FontContents& contents,
                           const SheetStore& store, bool unicodeCodes = false);
// The same after a walk of `font` that filled `contents`: its blocks read
// again through the font model, with allowances of their own.
LayoutFindings checkFontLayout(std::istream& font, const FontContents& contents, const SheetStore& store,
                               bool unicodeCodes = false);

// Prints every finding kept to standard error as "FONT: warning: PLACE:
// TEXT", then the closing count line; returns the number of warnings.
std::uint64_t printFindings(const std::string& fontName, const LayoutFindings& found);

}  // namespace fontsheet
