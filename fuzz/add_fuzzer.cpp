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
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/big_endian.hpp"
#include "common/font_contents.hpp"
#include "common/run_context.hpp"
#include "driver/block_walker.hpp"
#include "fuzz_environment.hpp"
#include "import/font_rewrite.hpp"
#include "import/glyph_sources.hpp"
#include "sheets/sheet_store.hpp"

namespace {

constexpr std::size_t largestPageCount = 4;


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
    const fontsheet::fuzzing::FontWithDescriptor parts = fontsheet::fuzzing::takeFontWithDescriptor(
        std::string_view(reinterpret_cast<const char*>(data), size), largestPageCount);
    const std::string_view fontBytes = parts.font;
    const std::string_view descriptor = parts.descriptor;
    const std::vector<std::string_view>& pngs = parts.pages;

    fontsheet::resetRunState();
    fontsheet::SheetStore sheets;
    fontsheet::FontContents contents;
    fontsheet::SheetSink* const sinks[] = {&sheets};
    std::istringstream font(std::string(fontBytes), std::ios::in | std::ios::binary);
    fontsheet::walkBlocks(font, contents, sinks);
    if (sheets.image() != nullptr) {
        const fontsheet::GlyphLayout& layout = sheets.info().grid.layout();
        // The glyphs join the block whose sheets were shown; when it is the
        // last, the new font's report layout counts them.
        const bool lastBlockGrows = std::memcmp(&layout, &contents.glyphLayout, sizeof layout) == 0;
        writeFile("add.fnt", descriptor);
        for (std::size_t i = 0; i < pngs.size(); ++i) writeFile("add_" + std::to_string(i) + ".png", pngs[i]);
        const fontsheet::GlyphSourceOptions options;
        const fontsheet::FontLooks looks = fontsheet::measureFontLooks(contents, layout, *sheets.image(), options);
        const fontsheet::Expected<fontsheet::GlyphSourceResult> source =
            fontsheet::readGlyphSource("add.fnt", layout, looks, options);
        const std::uint32_t lastGlyph = layout.lastGlyph;
        const fontsheet::Expected<fontsheet::WrittenFont> grownFont =
            source ? fontsheet::writeGrownFont(font, contents, sheets.info(), *sheets.image(), looks.ground,
                                               source->glyphs, false, "new.fsh")
                   : fontsheet::Expected<fontsheet::WrittenFont>(source.failure());
        if (grownFont) {
            // What the run walks next is the file written, byte for byte.
            std::ifstream file("new.fsh", std::ios::binary);
            const std::string inFile{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            const std::string kept{std::istreambuf_iterator<char>(*grownFont->bytes), std::istreambuf_iterator<char>()};
            if (kept != inFile) std::abort();
            fontsheet::resetRunState();
            fontsheet::SheetStore grown;
            fontsheet::FontContents grownContents;
            fontsheet::SheetSink* const again[] = {&grown};
            std::istringstream written(inFile, std::ios::in | std::ios::binary);
            fontsheet::walkBlocks(written, grownContents, again);
            if (lastBlockGrows && grownContents.glyphLayout.lastGlyph != lastGlyph + grownFont->summary.glyphsAdded)
                std::abort();
        }
    }
    fontsheet::resetRunState();
    return 0;
}
