/*
 * Prints where the glyph of `reportedCode` lies on the grid of the font's last glyph block, then
 * tells what kept it from being placed in full. The cell and its gaps come from a single
 * locateGlyph call, so the printed numbers and the notes describe the same placement. The three
 * lines are printed even when there are gaps; the notes follow them.
 */
#include "metrics/glyph_report.hpp"

#include <string>

#include "common/failure.hpp"
#include "common/report_stream.hpp"
#include "metrics/glyph_locator.hpp"

namespace fontsheet {

void printGlyphReport(const FontContents& font) {
    LocatorGaps gaps;
    const GlyphCell cell = locateGlyph(reportedCode, font, font.lastGrid(), &gaps);

    printText("Index of A: ");
    switchToDecimal();
    printSigned(font.codeMapRegistry.findGlyphIndex(reportedCode));
    endLine();

    printText("Index of A: ");
    // Signed, because the index of a code without a glyph is -1.
    printSigned(cell.index);
    printText(" ");
    printSigned(cell.sheet);
    printText(" ");
    printSigned(cell.indexInSheet);
    endLine();

    printText("(");
    printSigned(cell.left);
    printText(", ");
    printSigned(cell.top);
    printText(") (");
    printSigned(cell.right);
    printText(", ");
    printSigned(cell.bottom);
    printText(")");
    endLine();

    const std::string glyph = "glyph " + std::to_string(cell.index) + " of code " + std::to_string(reportedCode);
    if (gaps.noGrid)
        tell(fontNote(glyph + " has no place on a sheet: the glyph layout has no cells (no glyph block, or 0 glyphs "
                              "per row or rows per sheet)"));
    if (gaps.noWidthEntry) {
        tell(fontNote(glyph + " has no width entry (the width table holds " + std::to_string(font.widthTable.size()) +
                      "); its left offset and width are taken as 0"));
    }
    if (gaps.rectangleTooLarge) {
        tell(fontNote(glyph + " lies beyond 2147483647 pixels on its sheet; its rectangle is reported as 0"));
    }
}

}  // namespace fontsheet
