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
#include "fuzz_environment.hpp"
#include "glyphs/decoded_sheets.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    fontsheet::resetRunState();
    fontsheet::ExportRequest request;
    request.png = "sheets.png";
    request.bmfont = "glyphs.fnt";
    request.layout = "layout.png";
    request.html = "page.html";
    request.check = true;
    request.faceName = "fuzz";
    fontsheet::ExportSinks sinks(request);
    fontsheet::setDecodedSheetsConsumer(sinks.consumer());
    std::istringstream font(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    fontsheet::walkBlocks(font);
    fontsheet::setDecodedSheetsConsumer(nullptr);
    sinks.page().checked = true;
    sinks.page().findings = fontsheet::checkFontLayout(font, sinks.sheets());
    sinks.finish();
    fontsheet::resetRunState();
    return 0;
}
