// Writes the fuzzers' seed corpus: one small font file per block kind and per
// texture format (run from the repository root, or pass the corpus directory).

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/program_runner.hpp"

using namespace fontsheet::testing;

namespace {

Bytes countingBytes(std::size_t count, std::uint8_t start = 0) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 37);
    return bytes;
}

Bytes widthBody(std::uint16_t firstIndex, std::uint16_t lastIndex, const Bytes& entries) {
    Bytes body;
    appendBigEndian16(body, firstIndex);
    appendBigEndian16(body, lastIndex);
    appendBytes(body, entries);
    return body;
}

Bytes mapBody(std::uint16_t method, std::uint16_t firstCode, std::uint16_t lastCode, std::uint16_t entryCount,
              const Bytes& entries = {}) {
    Bytes body;
    appendBigEndian16(body, method);
    appendBigEndian16(body, firstCode);
    appendBigEndian16(body, lastCode);
    appendBigEndian16(body, entryCount);
    appendBytes(body, entries);
    return body;
}

// Source bytes of a tiled image, as the glyph block stores it.
std::size_t sourceSize(std::uint16_t format, std::size_t width, std::size_t height) {
    auto up = [](std::size_t value, std::size_t multiple) { return (value + multiple - 1) / multiple * multiple; };
    switch (format) {
        case 0: return up(width, 8) * up(height, 8) / 2;
        case 1:
        case 2: return up(width, 8) * up(height, 4);
        case 3:
        case 4:
        case 5: return up(width, 4) * up(height, 4) * 2;
        case 14: return up(width, 4) * up(height, 4) / 2;
        default: return 0;
    }
}

Bytes glyphBlock(std::uint16_t format, std::uint16_t sheetWidth, std::uint16_t sheetHeight, std::uint32_t lastGlyph) {
    GlyphBlockFields fields;
    fields.textureFormat = format;
    fields.lastGlyph = lastGlyph;
    fields.glyphsPerRow = 2;
    fields.rowsPerSheet = 2;
    fields.cellWidth = static_cast<std::uint16_t>(sheetWidth / 2);
    fields.cellHeight = static_cast<std::uint16_t>(sheetHeight / 2);
    fields.sheetWidth = sheetWidth;
    fields.sheetHeight = sheetHeight;
    const std::size_t sheets = lastGlyph / 4 + 1;
    return glyphBlockBody(fields, countingBytes(sourceSize(format, sheetWidth, sheetHeight * sheets)));
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::filesystem::path root = argc > 1 ? argv[1] : "fuzz/corpus";
    const std::filesystem::path wholeRun = root / "whole_run";
    std::filesystem::create_directories(wholeRun);
    auto put = [&](const std::string& name, const FontWriter& font) { writeFile(wholeRun / (name + ".fsh"), font.bytes()); };

    put("empty", FontWriter());
    put("info", FontWriter().block("INF1", Bytes(16, 0)).block("XYZ1", Bytes(4, 1)));
    put("widths", FontWriter().block("WID1", widthBody(0, 9, countingBytes(20))));
    put("widths_two_blocks",
        FontWriter().block("WID1", widthBody(0, 2, countingBytes(6))).block("WID1", widthBody(3, 40, countingBytes(76))));
    put("map_linear", FontWriter().block("MAP1", mapBody(0, 32, 126, 0)));
    put("map_none", FontWriter().block("MAP1", mapBody(1, 0, 10, 3)));
    put("map_table", FontWriter().block("MAP1", mapBody(2, 60, 70, 11, countingBytes(22))));
    put("map_sparse", FontWriter().block("MAP1", mapBody(3, 0, 200, 4, Bytes{0, 65, 0, 3, 0, 66, 0, 4, 0, 10, 0, 1, 1, 0, 0, 2})));
    struct Format {
        std::uint16_t code;
        const char* name;
    };
    for (const Format format : {Format{0, "i4"}, Format{1, "i8"}, Format{2, "ia4"}, Format{3, "ia8"},
                                Format{4, "rgb565"}, Format{5, "rgb5a3"}, Format{14, "cmpr"}}) {
        put(std::string("glyphs_") + format.name, FontWriter().block("GLY1", glyphBlock(format.code, 16, 8, 3)));
        put(std::string("glyphs_") + format.name + "_odd_size",
            FontWriter().block("GLY1", glyphBlock(format.code, 13, 6, 5)));
    }
    put("glyphs_unsupported", FontWriter().block("GLY1", glyphBlock(6, 8, 8, 0)));
    put("whole_font", FontWriter()
                          .block("INF1", Bytes(8, 0))
                          .block("WID1", widthBody(0, 7, countingBytes(16)))
                          .block("GLY1", glyphBlock(1, 16, 8, 7))
                          .block("MAP1", mapBody(0, 60, 70, 0))
                          .block("MAP1", mapBody(2, 65, 66, 2, Bytes{0, 5, 0, 6})));
    std::cout << "wrote the seed corpus to " << root.string() << '\n';
    return 0;
}
