// One whole run of the program on an in-memory font file: the walk, every
// block reader, the decoders, "out.dds", the closing glyph report, the PNG
// of the sheets, the bitmap-font export (paged or one atlas), the layout
// picture and page, and the layout check, or the summary in place of the
// report.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/run_context.hpp"
#include "driver/block_walker.hpp"
#include "driver/run_sequence.hpp"
#include "fuzz_environment.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    fontsheet::resetRunState();
    std::istringstream font(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    fontsheet::RunRequest request;
    request.fontName = "fuzz.fsh";
    request.exports.png = "sheets.png";
    request.exports.bmfont = "glyphs.fnt";
    // The bitmap font's forms by other bits of the input's length, so that
    // every form is reached and no byte of the font is spent on choosing.
    request.exports.bmfontOptions.atlas = (size & 2) != 0;
    if ((size & 4) != 0) request.exports.bmfontOptions.form = fontsheet::BmfontForm::binary;
    request.exports.bmfontOptions.alphaInk = (size & 8) != 0;
    request.exports.layout = "layout.png";
    request.exports.html = "page.html";
    request.exports.check = true;
    request.exports.faceName = "fuzz";
    // Half the inputs print the summary of --info instead of the report.
    request.summary = size % 2 == 1;
    fontsheet::runSequence(font, request);
    fontsheet::resetRunState();
    return 0;
}
