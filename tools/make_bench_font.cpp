// Writes the fonts of the whole-run benchmark (bench/whole_run.sh):
//   fontsheet_make_bench_font large FORMAT SHEETS OUTPUT
//       SHEETS sheets of 1024 x 1024 pixels in FORMAT (I4, I8, IA4, IA8,
//       RGB565, RGB5A3 or CMPR), filled with pseudo-random texels
//   fontsheet_make_bench_font glyphs FORMAT SHEETS OUTPUT
//       the same with sheets of real glyphs: cells of 32 pixels holding
//       printable ASCII of DejaVu Sans at 24 pixels (built where FreeType
//       and the typefaces are)
//   fontsheet_make_bench_font tiny OUTPUT
//       one 8 x 8 I4 sheet
//   fontsheet_make_bench_font skip OUTPUT
//       the tiny font behind an information block of nearly 2 GiB, which
//       the file holds as a hole (a sparse file) where the file system can
//   fontsheet_make_bench_font widths OUTPUT
//       1 MiB of 12-byte width blocks, each claiming all 65536 entries, so
//       each reads on over the blocks behind it and the report prints as
//       many entries as the file's size allows

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "glyphs/texture_format.hpp"
#if defined(FONTSHEET_GLYPH_BENCH_FONTS)
#include "tools/sample_fonts.hpp"
#endif
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/width_blocks.hpp"

namespace {

using fontsheet::testing::Bytes;
using fontsheet::testing::FontWriter;
using fontsheet::testing::GlyphBlockFields;

constexpr int sheetSide = 1024;
constexpr int cellSide = 32;
constexpr std::uint32_t largestBlockSize = 0x7fffffff;

// Payload bytes of one 1024 x 1024 sheet, by texture format code.
const std::map<std::string, std::pair<std::uint16_t, std::uint64_t>> formats = {
    {"I4", {0, sheetSide* sheetSide / 2}},     {"I8", {1, sheetSide* sheetSide}},
    {"IA4", {2, sheetSide* sheetSide}},        {"IA8", {3, sheetSide* sheetSide * 2}},
    {"RGB565", {4, sheetSide* sheetSide * 2}}, {"RGB5A3", {5, sheetSide* sheetSide * 2}},
    {"CMPR", {14, sheetSide* sheetSide / 2}},
};

Bytes widthBlock() {
    std::vector<fontsheet::testing::OffsetWidth> entries;
    for (int glyph = 0; glyph < 95; ++glyph) entries.emplace_back(2, static_cast<std::uint8_t>(12 + glyph % 16));
    return fontsheet::testing::widthBlockBody(entries);
}

Bytes linearMap() { return fontsheet::testing::linearMapBody(32, 126); }

void write(std::ofstream& out, const Bytes& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

FontWriter tinyFontBlocks(FontWriter font) {
    GlyphBlockFields fields;
    fields.lastGlyph = 0;
    fields.textureFormat = 0;
    font.block("WID1", widthBlock());
    font.block("GLY1", fontsheet::testing::glyphBlockBody(fields, Bytes(32, 0x5a)));
    font.block("MAP1", linearMap());
    return font;
}

// One sheet's payload, `sheetBytes` long, for the large fonts.
using SheetPayload = Bytes (*)(fontsheet::TextureFormat format, std::uint64_t sheetBytes);

Bytes randomTexels(fontsheet::TextureFormat, std::uint64_t sheetBytes) {
    // xorshift texels: no run-length luck for any decoder
    static std::uint64_t state = 0x9E3779B97F4A7C15ull;
    Bytes chunk(sheetBytes);
    for (std::size_t i = 0; i + 8 <= chunk.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(&chunk[i], &state, 8);
    }
    return chunk;
}

#if defined(FONTSHEET_GLYPH_BENCH_FONTS)
// Every sheet alike: rendered once.
Bytes renderedGlyphs(fontsheet::TextureFormat format, std::uint64_t) {
    static const Bytes sheet =
        fontsheet::tools::glyphSheetPayload(format, sheetSide, cellSide, 24, FONTSHEET_TYPEFACE_DIRECTORY);
    return sheet;
}
#endif

int writeLarge(const std::string& formatName, int sheets, const std::string& output, SheetPayload sheetPayload) {
    const auto format = formats.find(formatName);
    if (format == formats.end() || sheets < 1 || sheets > 1024) {
        std::cerr << "fontsheet_make_bench_font: unknown format or sheet count out of 1..1024\n";
        return 2;
    }
    const std::uint64_t payloadSize = format->second.second * static_cast<std::uint64_t>(sheets);
    GlyphBlockFields fields;
    fields.cellWidth = fields.cellHeight = cellSide;
    fields.glyphsPerRow = fields.rowsPerSheet = sheetSide / cellSide;
    fields.lastGlyph = static_cast<std::uint32_t>(sheets * fields.glyphsPerRow * fields.rowsPerSheet - 1);
    fields.textureFormat = format->second.first;
    fields.sheetWidth = fields.sheetHeight = sheetSide;

    FontWriter head;
    head.block("INF1", Bytes(16, 0));
    head.block("WID1", widthBlock());
    head.block("GLY1", fontsheet::testing::glyphBlockBody(fields, {}), static_cast<std::uint32_t>(32 + payloadSize));

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    write(out, head.bytes());
    const auto textureFormat = static_cast<fontsheet::TextureFormat>(format->second.first);
    for (int sheet = 0; sheet < sheets; ++sheet) write(out, sheetPayload(textureFormat, format->second.second));
    FontWriter tail;
    tail.block("MAP1", linearMap());
    write(out, Bytes(tail.bytes().begin() + 32, tail.bytes().end()));
    return out ? 0 : 1;
}

int writeSkip(const std::string& output) {
    // The largest block size the walker accepts, a multiple of 8.
    const std::uint32_t informationSize = largestBlockSize - 7;
    FontWriter head;
    head.block("INF1", {}, informationSize);
    const Bytes tiny = tinyFontBlocks(FontWriter()).bytes();

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    write(out, head.bytes());
    out.seekp(32 + static_cast<std::streamoff>(informationSize));
    write(out, Bytes(tiny.begin() + 32, tiny.end()));
    return out ? 0 : 1;
}

int writeOverlappingWidths(const std::string& output) {
    constexpr std::size_t fileSize = std::size_t{1} << 20;
    constexpr std::uint32_t blockSize = 12;
    FontWriter font;
    const Bytes claim = fontsheet::testing::widthBlockBodyOfBytes(0, 65535);
    for (std::size_t size = 32; size + blockSize <= fileSize; size += blockSize) font.block("WID1", claim, blockSize);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    write(out, font.bytes());
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "large" && argc == 5) return writeLarge(argv[2], std::atoi(argv[3]), argv[4], randomTexels);
#if defined(FONTSHEET_GLYPH_BENCH_FONTS)
    if (mode == "glyphs" && argc == 5) return writeLarge(argv[2], std::atoi(argv[3]), argv[4], renderedGlyphs);
#endif
    if (mode == "tiny" && argc == 3) {
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        write(out, tinyFontBlocks(FontWriter().block("INF1", Bytes(16, 0))).bytes());
        return out ? 0 : 1;
    }
    if (mode == "skip" && argc == 3) return writeSkip(argv[2]);
    if (mode == "widths" && argc == 3) return writeOverlappingWidths(argv[2]);
    std::cerr
        << "usage: fontsheet_make_bench_font large FORMAT SHEETS OUTPUT | glyphs FORMAT SHEETS OUTPUT | tiny OUTPUT"
           " | skip OUTPUT | widths OUTPUT\n";
    return 2;
}
