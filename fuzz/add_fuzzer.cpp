// Adding characters on one input: a font, then a descriptor of any form
// ("add.fnt"), then its pages "add_0.png", "add_1.png", ..., each part behind
// its length (4 bytes big-endian; the last part may run to the end). The
// font is walked as a run walks it, its looks measured, the descriptor's
// characters placed in its cells and, where they fit, the grown font
// written. The grown font is walked again, and must give as many glyphs as
// it was grown to.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bmfont/bmfont_characters.hpp"
#include "common/big_endian.hpp"
#include "driver/block_walker.hpp"
#include "export/sheet_store.hpp"
#include "fuzz_environment.hpp"
#include "glyphs/glyph_layout.hpp"
#include "import/font_rewrite.hpp"
#include "import/glyph_sources.hpp"

namespace {

constexpr std::size_t largestPageCount = 4;

std::string_view takePart(std::string_view& input) {
    if (input.size() < 4) {
        const std::string_view rest = input;
        input = {};
        return rest;
    }
    const std::uint32_t length = fontsheet::readBigEndian32(reinterpret_cast<const std::uint8_t*>(input.data()));
    input.remove_prefix(4);
    const std::string_view part = input.substr(0, length);
    input.remove_prefix(part.size());
    return part;
}

void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view fontBytes = takePart(input);
    const std::string_view descriptor = takePart(input);
    std::vector<std::string_view> pngs;
    while (!input.empty() && pngs.size() < largestPageCount) pngs.push_back(takePart(input));

    fontsheet::resetRunState();
    fontsheet::SheetStore sheets;
    fontsheet::SheetSink* const sinks[] = {&sheets};
    std::istringstream font(std::string(fontBytes), std::ios::in | std::ios::binary);
    fontsheet::walkBlocks(font, sinks);
    if (sheets.image() != nullptr && fontsheet::sheetsLayoutMismatch(fontsheet::glyphLayout, sheets.info()).empty()) {
        writeFile("add.fnt", descriptor);
        for (std::size_t i = 0; i < pngs.size(); ++i) writeFile("add_" + std::to_string(i) + ".png", pngs[i]);
        const fontsheet::GlyphSourceOptions options;
        const fontsheet::FontLooks looks =
            fontsheet::measureFontLooks(fontsheet::glyphLayout, *sheets.image(), options);
        const fontsheet::Expected<fontsheet::GlyphSourceResult> source =
            fontsheet::readGlyphSource("add.fnt", fontsheet::glyphLayout, looks, options);
        const std::uint32_t lastGlyph = fontsheet::glyphLayout.lastGlyph;
        const fontsheet::Expected<fontsheet::WrittenFont> grownFont =
            source ? fontsheet::writeGrownFont(font, fontsheet::glyphLayout, sheets.info(), *sheets.image(),
                                               looks.ground, source->glyphs, false, "new.fsh")
                   : fontsheet::Expected<fontsheet::WrittenFont>(source.failure());
        if (grownFont) {
            // What the run walks next is the file written, byte for byte.
            std::ifstream file("new.fsh", std::ios::binary);
            const std::string inFile{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            const std::string kept{std::istreambuf_iterator<char>(*grownFont->bytes), std::istreambuf_iterator<char>()};
            if (kept != inFile) std::abort();
            fontsheet::resetRunState();
            fontsheet::SheetStore grown;
            fontsheet::SheetSink* const again[] = {&grown};
            std::istringstream written(inFile, std::ios::in | std::ios::binary);
            fontsheet::walkBlocks(written, again);
            if (fontsheet::glyphLayout.lastGlyph != lastGlyph + grownFont->summary.glyphsAdded) std::abort();
        }
    }
    fontsheet::resetRunState();
    return 0;
}
