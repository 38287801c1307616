// One whole run of the program on an in-memory font file: the walk, every
// block reader, the decoders, "out.dds", the closing glyph report, the PNG
// of the sheets, the bitmap-font export, the layout picture and page, and the
// layout check.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "driver/block_walker.hpp"
#include "export/exports.hpp"
#include "export/layout_check.hpp"
#include "export/sheet_store.hpp"
#include "fuzz_environment.hpp"
#include "glyphs/decoded_sheets.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    fontsheet::resetRunState();
    fontsheet::SheetStore sheets;
    fontsheet::setDecodedSheetsConsumer(&sheets);
    std::istringstream font(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    fontsheet::walkBlocks(font);
    fontsheet::setDecodedSheetsConsumer(nullptr);
    fontsheet::ExportRequest request;
    request.png = "sheets.png";
    request.bmfont = "glyphs.fnt";
    request.layout = "layout.png";
    request.html = "page.html";
    request.check = true;
    request.page.checked = true;
    request.page.findings = fontsheet::checkFontLayout(font, sheets);
    request.faceName = "fuzz";
    fontsheet::writeExports(request, sheets);
    fontsheet::resetRunState();
    return 0;
}
