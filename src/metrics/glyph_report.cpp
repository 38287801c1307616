#include "metrics/glyph_report.hpp"

#include "common/report_stream.hpp"

namespace fontsheet {

// Until code maps are read no code is mapped.
void printGlyphReport() {
    printText("Index of A: ");
    switchToDecimal();
    printSigned(-1);
    endLine();
    printText("Index of A: ");
    printSigned(-1);
    printText(" 0 0");
    endLine();
    printText("(0, 0) (0, 0)");
    endLine();
}

}  // namespace fontsheet
