// The import on one input: a font, an edited descriptor and PNGs, each part
// behind its length (4 bytes big-endian; the last part may run to the end):
// the font, the descriptor ("import.fnt"), then the pages "import_0.png",
// "import_1.png", ... of which the last is also the stacked sheets
// "stacked.png".
// The font is walked as a run walks it, the descriptor parsed, both imports
// read and, where they are good, the new font written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bmfont/bmfont_reader.hpp"
#include "common/big_endian.hpp"
#include "common/font_contents.hpp"
#include "common/report_stream.hpp"
#include "common/run_context.hpp"
#include "dds/dds_image_sink.hpp"
#include "driver/block_walker.hpp"
#include "fuzz_environment.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "import/font_rewrite.hpp"
#include "import/import_edits.hpp"
#include "sheets/sheet_store.hpp"

namespace {

// Pages the input may hold; more cost time and find nothing new.
constexpr std::size_t largestPageCount = 8;

void writeFile(const char* name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void importFrom(const char* source, std::istream& font, const fontsheet::FontContents& contents,
                const fontsheet::LastSheets& sheets) {
    const fontsheet::Expected<fontsheet::ImportEdits> edits =
        fontsheet::readImportEdits(source, contents, sheets.info(), "font");
    if (!edits) return;
    const fontsheet::Expected<fontsheet::WrittenFont> written =
        fontsheet::writeImportedFont(font, sheets.info(), *edits, "new.fsh");
    if (!written) return;
    // What the run walks next is the file written, byte for byte.
    std::ifstream file("new.fsh", std::ios::binary);
    const std::string inFile{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string kept{std::istreambuf_iterator<char>(*written->bytes), std::istreambuf_iterator<char>()};
    if (kept != inFile) std::abort();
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

    fontsheet::BmfontDescriptorFile parsed;
    (void)fontsheet::parseBmfontDescriptor(descriptor, "import.fnt", parsed);

    fontsheet::resetRunState();
    fontsheet::DdsImageSink ddsImage;
    fontsheet::LastSheets sheets;
    fontsheet::SheetSink* const sinks[] = {&ddsImage, &sheets};
    std::istringstream font(std::string(fontBytes), std::ios::in | std::ios::binary);
    fontsheet::FontContents contents;
    fontsheet::walkBlocks(font, contents, sinks);
    if (sheets.any()) {
        writeFile("import.fnt", descriptor);
        for (std::size_t i = 0; i < pngs.size(); ++i)
            writeFile(("import_" + std::to_string(i) + ".png").c_str(), pngs[i]);
        writeFile("stacked.png", pngs.empty() ? std::string_view{} : pngs.back());
        importFrom("import.fnt", font, contents, sheets);
        importFrom("stacked.png", font, contents, sheets);
    }
    fontsheet::resetRunState();
    return 0;
}
