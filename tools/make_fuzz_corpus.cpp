// Writes the fuzzers' seed corpus: one small font file per block kind and per
// texture format (run from the repository root, or pass the corpus directory).

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/font_writer.hpp"
#include "support/foreign_descriptor.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

using namespace fontsheet::testing;

namespace {

// A repeatable pattern: from 0 it runs 0, 37, 74, 111, 148, 185, 222, 3. As 37 is odd, all 256
// byte values occur before it repeats.
Bytes countingBytes(std::size_t count, std::uint8_t start = 0) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(start + i * 37);
    return bytes;
}

// `name` goes into the file names of the seeds.
struct Format {
    fontsheet::TextureFormat format;
    const char* name;
};
// The order matters: encoder inputs store the position in this table, not the format's code, so
// moving an entry changes what those files mean. The two differ for CMPR, which is at position 6.
constexpr Format formats[] = {
    {fontsheet::TextureFormat::I4, "i4"},         {fontsheet::TextureFormat::I8, "i8"},
    {fontsheet::TextureFormat::IA4, "ia4"},       {fontsheet::TextureFormat::IA8, "ia8"},
    {fontsheet::TextureFormat::RGB565, "rgb565"}, {fontsheet::TextureFormat::RGB5A3, "rgb5a3"},
    {fontsheet::TextureFormat::CMPR, "cmpr"},
};

// A 2 x 2 grid per sheet, the sheets' image encoded from a patterned raster.
Bytes glyphBlock(fontsheet::TextureFormat format, std::uint16_t sheetWidth, std::uint16_t sheetHeight,
                 std::uint32_t lastGlyph) {
    GlyphBlockFields fields;
    fields.textureFormat = static_cast<std::uint16_t>(format);
    fields.lastGlyph = lastGlyph;
    fields.glyphsPerRow = 2;
    fields.rowsPerSheet = 2;
    // Halving drops the remainder: a sheet 13 wide gets cells 6 wide, and its last column belongs
    // to no cell.
    fields.cellWidth = static_cast<std::uint16_t>(sheetWidth / 2);
    fields.cellHeight = static_cast<std::uint16_t>(sheetHeight / 2);
    fields.sheetWidth = sheetWidth;
    fields.sheetHeight = sheetHeight;
    // The sheets are stacked into one raster, as wide as a sheet and as high as all of them
    // together.
    const std::uint32_t height = sheetHeight * sheetCountOf(fields);
    return glyphBlockBodyFromRaster(fields, countingBytes(rasterSize(format, sheetWidth, height)));
}

// An input of the decoder target: code, width, height, then the payload.
Bytes decoderInput(std::uint8_t code, std::uint16_t width, std::uint16_t height, const Bytes& payload) {
    // The braces make a single element holding `code`. With two big-endian numbers behind it, the
    // payload starts at byte 5: code 5 at 16 x 16 begins 05 00 10 00 10.
    Bytes input{code};
    appendBigEndian16(input, width);
    appendBigEndian16(input, height);
    appendBytes(input, payload);
    return input;
}

}  // namespace

// Fills four directories below the root, each with inputs in its own layout: whole fonts, tiled
// images for the decoders, images for the encoders, and descriptors.
int main(int argc, char* argv[]) {
    const std::filesystem::path root = argc > 1 ? argv[1] : "fuzz/corpus";
    const std::filesystem::path wholeRun = root / "whole_run";
    std::filesystem::create_directories(wholeRun);
    auto put = [&](const std::string& name, const FontWriter& font) {
        writeFile(wholeRun / (name + ".fsh"), font.bytes());
    };

    put("empty", FontWriter());
    // XYZ1 is a signature that no other seed here uses, so this font pairs a known block with an
    // unfamiliar one.
    put("info", FontWriter().block("INF1", Bytes(16, 0)).block("XYZ1", Bytes(4, 1)));
    // Two bytes per glyph, so glyphs 0 to 9 take 20.
    put("widths", FontWriter().block("WID1", widthBlockBodyOfBytes(0, 9, countingBytes(20))));
    // The second block goes on where the first ends: glyphs 3 to 40 are 38 entries, or 76 bytes.
    put("widths_two_blocks", FontWriter()
                                 .block("WID1", widthBlockBodyOfBytes(0, 2, countingBytes(6)))
                                 .block("WID1", widthBlockBodyOfBytes(3, 40, countingBytes(76))));
    put("map_linear", FontWriter().block("MAP1", mapBlockBody(0, 32, 126, 0)));
    put("map_none", FontWriter().block("MAP1", mapBlockBody(1, 0, 10, 3)));
    // One two-byte entry for each code from 60 to 70, so 11 entries in 22 bytes.
    put("map_table", FontWriter().block("MAP1", mapBlockBody(2, 60, 70, 11, countingBytes(22))));
    // Four pairs of big-endian code and glyph: 65 to 3, 66 to 4, 10 to 1 and 256 to 2. They are
    // not sorted, and 256 lies outside the block's range of 0 to 200.
    put("map_sparse",
        FontWriter().block("MAP1",
                           mapBlockBody(3, 0, 200, 4, Bytes{0, 65, 0, 3, 0, 66, 0, 4, 0, 10, 0, 1, 1, 0, 0, 2})));
    for (const Format& format : formats) {
        // Glyphs 0 to 3 fill the 2 x 2 grid of one sheet exactly.
        put(std::string("glyphs_") + format.name, FontWriter().block("GLY1", glyphBlock(format.format, 16, 8, 3)));
        // Neither 13 nor 6 is a multiple of 4, and glyphs 0 to 5 spill over from the first sheet
        // to a second.
        put(std::string("glyphs_") + format.name + "_odd_size",
            FontWriter().block("GLY1", glyphBlock(format.format, 13, 6, 5)));
    }
    GlyphBlockFields unsupported;
    // No entry of `formats` has the code 6.
    unsupported.textureFormat = 6;
    put("glyphs_unsupported", FontWriter().block("GLY1", glyphBlockBody(unsupported, countingBytes(64))));
    // All block kinds together, with eight glyphs on two sheets and a width for each. The maps
    // overlap: codes 65 and 66 are in the first one's range of 60 to 70 and again in the second.
    put("whole_font", FontWriter()
                          .block("INF1", Bytes(8, 0))
                          .block("WID1", widthBlockBodyOfBytes(0, 7, countingBytes(16)))
                          .block("GLY1", glyphBlock(fontsheet::TextureFormat::I8, 16, 8, 7))
                          .block("MAP1", mapBlockBody(0, 60, 70, 0))
                          .block("MAP1", mapBlockBody(2, 65, 66, 2, Bytes{0, 5, 0, 6})));

    const std::filesystem::path decoders = root / "decoders";
    std::filesystem::create_directories(decoders);
    struct Size {
        std::uint16_t width, height;
    };
    for (const Format& format : formats) {
        // Besides whole tiles, these cover sides that end inside a tile, a single pixel, and a
        // width of zero.
        for (const Size size : {Size{8, 8}, Size{16, 8}, Size{13, 6}, Size{12, 8}, Size{1, 1}, Size{0, 5}}) {
            const Bytes raster = countingBytes(rasterSize(format.format, size.width, size.height), 11);
            writeFile(decoders / (std::string(format.name) + "_" + std::to_string(size.width) + "x" +
                                  std::to_string(size.height) + ".bin"),
                      decoderInput(static_cast<std::uint8_t>(format.format), size.width, size.height,
                                   encodeTiles(format.format, size.width, size.height, raster)));
        }
    }
    writeFile(decoders / "unsupported.bin", decoderInput(6, 8, 8, countingBytes(32)));
    // RGB5A3 takes two bytes per pixel, so 16 x 16 needs 512 bytes; the 40 here end early.
    writeFile(decoders / "short_payload.bin", decoderInput(5, 16, 16, countingBytes(40)));

    // The encoders target: format index, width - 1, height - 1, how the
    // pixels are made, the payload, then raw pixels or edits (x, y, RGBA).
    const std::filesystem::path encoders = root / "encoders";
    std::filesystem::create_directories(encoders);
    for (std::uint8_t index = 0; index < std::size(formats); ++index) {
        for (const Size size : {Size{8, 8}, Size{13, 6}, Size{12, 8}, Size{1, 1}, Size{20, 12}}) {
            // Called for the payload size it returns; the pixel format it fills in is not used.
            fontsheet::DdsPixelFormat scratch{};
            const auto payloadSize = static_cast<std::size_t>(fontsheet::setPixelFormat(
                static_cast<std::uint8_t>(formats[index].format), size.width, size.height, scratch));
            const std::string name =
                std::string(formats[index].name) + "_" + std::to_string(size.width) + "x" + std::to_string(size.height);
            for (const std::uint8_t edits : {0, 1}) {
                // Storing each side less one lets a byte stand for 1 to 256. A side of 0 would
                // wrap to 255, and the sizes above have none.
                Bytes input{index, static_cast<std::uint8_t>(size.width - 1),
                            static_cast<std::uint8_t>(size.height - 1), edits};
                appendBytes(input, countingBytes(payloadSize, 5));
                // Three edits of six bytes: opaque red at (0, 0), then two with alpha 0 at (3, 1)
                // and (7, 2). The last two lie outside the 1 x 1 image. The other variant has four
                // bytes for every pixel, 256 for 8 x 8.
                appendBytes(input, edits ? Bytes{0, 0, 255, 0, 0, 255, 3, 1, 17, 34, 51, 0, 7, 2, 0, 0, 0, 0}
                                         : countingBytes(std::size_t{size.width} * size.height * 4, 200));
                writeFile(encoders / (name + (edits ? "_edits.bin" : "_pixels.bin")), input);
            }
        }
    }
    // Descriptors as other generators write them, in each form.
    const std::filesystem::path descriptors = root / "bmfont_descriptor";
    std::filesystem::create_directories(descriptors);
    ForeignDescriptor foreign;
    foreign.pages = {"f_0.png", "f_1.png"};
    // Codes out of ascending order and above 255, negative offsets and both pages, so the readers
    // of all three forms meet these cases.
    foreign.characters = {{0x104, 0, 0, 9, 15, -1, 2, 8, 0, 15}, {0x141, 10, 20, 11, 14, 0, -3, 9, 1, 8},
                          {65, 54, 50, 10, 14, 1, 0, 11, 1, 15}};
    foreign.kernings = {{65, 0x104, -1}, {0x141, 65, 2}};
    for (const ForeignForm form : {ForeignForm::text, ForeignForm::xml, ForeignForm::binary}) {
        // Copied by iterators, so zero bytes in the binary form do not cut it short.
        const std::string bytes = foreignDescriptorBytes(foreign, form);
        writeFile(descriptors / (std::string("foreign_") + foreignFormName(form)), Bytes(bytes.begin(), bytes.end()));
    }
    std::cout << "wrote the seed corpus to " << root.string() << '\n';
    return 0;
}
