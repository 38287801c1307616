// --check: each finding from a small font built here, one change away from a
// clean one, given exactly (and nothing else), with the exit status that
// tells a script warnings from a clean font and from a failed run; the
// samples hold no warnings; and the findings stay apart from the report.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/sample_fonts.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::OffsetWidth;
using testing::TemporaryDirectory;

// I8 sheets of 24 x 8 pixels, cells of 8 x 4 in a grid of 3 x 2, glyphs 0
// to 5 on one sheet. Every glyph's ink fills columns 3 and 4 of its cell; the
// width entries (offset 1, width 6) hold it, 6 < 2 x 2 + 4 columns: not much
// wider. Most pixels are the ground, 0.
constexpr std::uint32_t sheetWidth = 24, sheetHeight = 8, cellWidth = 8, cellHeight = 4;

// A test changes members of a default-constructed object and then calls writer(), which reads them
// at that moment, so each change has to come first. Only the sheet size is read back from fields
// when drawing: the cell size and the three cells a row come from constants, so changing
// fields.cellWidth would not move the ink.
struct CleanFont {
    // Entry i belongs to glyph i, as (offset, width). Offset 1 and width 6 cover columns 1 to 6 of
    // the 8-column cell, which leaves columns 0 and 7 free for cases that put ink outside the
    // rectangle.
    std::vector<OffsetWidth> widths = std::vector<OffsetWidth>(6, {1, 6});
    testing::GlyphBlockFields fields = [] {
        // The argument 5 is the index of the last glyph, not a count: glyphs 0 to 5 fill the 3 x 2
        // grid exactly.
        testing::GlyphBlockFields f = testing::glyphSheetFields(1, sheetWidth, sheetHeight, 5, 3, 2);
        f.cellWidth = cellWidth;
        f.cellHeight = cellHeight;
        return f;
    }();
    // Inked columns of each glyph's cell, from its left edge.
    std::vector<std::vector<std::uint32_t>> ink = std::vector<std::vector<std::uint32_t>>(6, {3, 4});
    // A linear map counts up from glyph 0, so code 65 gives glyph 0 and code 70 gives glyph 5.
    // Every inked cell is thus mapped; a glyph left out would add a note about ink that no code
    // maps.
    std::vector<Bytes> maps = {testing::linearMapBody(65, 70)};
    // More columns of one value, as (glyph, column, value).
    std::vector<std::tuple<std::size_t, std::uint32_t, std::uint8_t>> shades;

    // Draws the single sheet as one byte a pixel, row by row, from a ground of 0. The ink comes
    // first and the shades after it, so a shade replaces ink in the same column.
    Bytes raster() const {
        Bytes pixels(std::size_t{fields.sheetWidth} * fields.sheetHeight, 0);
        for (std::size_t glyph = 0; glyph < ink.size(); ++glyph) {
            // Glyphs run left to right, then down: glyph 4 has its left edge at 4 % 3 * 8 = 8 and
            // its top at 4 / 3 * 4 = 4.
            const std::uint32_t left = static_cast<std::uint32_t>(glyph % 3) * cellWidth;
            const std::uint32_t top = static_cast<std::uint32_t>(glyph / 3) * cellHeight;
            // Both bounds are needed because a case may shrink the sheet below its grid. With a
            // sheet height of 6, glyphs 3 to 5 start at row 4 and get rows 4 and 5 only; rows 6
            // and 7 would lie past the end of the buffer.
            for (const std::uint32_t column : ink[glyph])
                for (std::uint32_t y = top; y < top + cellHeight && y < fields.sheetHeight; ++y)
                    if (left + column < fields.sheetWidth)
                        pixels[std::size_t{y} * fields.sheetWidth + left + column] = 255;
        }
        // Unlike the ink above, shades are not clipped to the sheet, so a case that uses them must
        // name a glyph and column whose whole cell lies on it.
        for (const auto& [glyph, column, value] : shades) {
            const std::uint32_t left = static_cast<std::uint32_t>(glyph % 3) * cellWidth + column;
            const std::uint32_t top = static_cast<std::uint32_t>(glyph / 3) * cellHeight;
            for (std::uint32_t y = top; y < top + cellHeight; ++y)
                pixels[std::size_t{y} * fields.sheetWidth + left] = value;
        }
        return pixels;
    }
    // The order of the blocks fixes the offsets that the expected findings quote: widths, then
    // glyphs, then the maps in the order of the vector. The writer is returned rather than its
    // bytes, so that a case can append further blocks or raw bytes at the end.
    FontWriter writer() const {
        FontWriter font;
        font.block("WID1", testing::widthBlockBody(widths));
        font.block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster()));
        for (const Bytes& map : maps) font.block("MAP1", map);
        return font;
    }
};

// Offsets of the clean font's blocks: the header, WID1 (8 + 4 + 12 bytes),
// GLY1 (8 + 24 + 192), then the maps.
constexpr const char* glyphsAt = "GLY1 block at offset 56 (0x38)";
// 56 + 8 + 24 + 192 = 280. This holds only with six width entries and a 24 x 8 sheet. The linear
// map takes 16 bytes, so whatever a case adds after it starts at 296, the offset quoted in many of
// the cases below.
constexpr const char* firstMapAt = "MAP1 block at offset 280 (0x118)";

// One font and all that the check must say about it. The font is a function, so it is built inside
// the loop, under the trace that names its case. The findings are compared as a whole list: their
// order counts, an extra line fails the case, and the last one is the summary with its singular or
// plural words.
struct CheckCase {
    std::string name;
    std::function<Bytes()> font;
    std::vector<std::string> findings;  // each line after "font.bin: "
    int exitStatus;
};

// Keeps the lines that start with the font's name and cuts that prefix off, so other messages on
// standard error do not disturb the comparison. It works only for a font passed to the program as
// "font.bin".
std::vector<std::string> findingLines(const std::string& standardError) {
    std::vector<std::string> lines;
    std::istringstream text(standardError);
    // rfind with position 0 can match only at the start of the line, which makes it a test for a
    // prefix. The 10 is the length of "font.bin: ", with its colon and space.
    for (std::string line; std::getline(text, line);)
        if (line.rfind("font.bin: ", 0) == 0) lines.push_back(line.substr(10));
    return lines;
}

TEST(LayoutCheckEndToEnd, EachFindingOfAFontBuiltForIt) {
    const std::string clean = "0 warnings, 0 notes";
    const CheckCase cases[] = {
        {"a clean font", [] { return CleanFont().writer().bytes(); }, {clean}, 0},
        {"a code whose glyph is beyond the last glyph",
         [] {
             // Codes 80 and 81 lie outside the first map's 65 to 70, so this map really answers
             // them. In the expected text the neighbouring codes are joined into a range, while
             // glyphs 9 and 12, which are not neighbours, are listed one by one.
             CleanFont f;
             f.maps.push_back(testing::sparseMapBody(80, 81, {{80, 9}, {81, 12}}));
             return f.writer().bytes();
         },
         {"warning: MAP1 block at offset 296 (0x128): codes 0x50 (80) to 0x51 (81) map to glyphs 9, 12, beyond the "
          "last glyph "
          "the glyph block holds (5)",
          "1 warning, 0 notes"},
         3},
        {"mapped glyphs beyond the cells of the sheet, and cut by its edge",
         [] {
             CleanFont f;
             f.fields.sheetHeight = 6;  // the second row of cells, 4 to 8, is cut at 6
             f.fields.rowsPerSheet = 3;  // a third row, 8 to 12, lies below the sheet
             f.fields.lastGlyph = 6;
             // Glyph 6 needs a width entry, or the check would also report a missing one. The
             // seventh entry adds two bytes to the width block, which is why the glyph block is
             // expected at 58 and not at 56.
             f.widths.push_back({1, 6});
             // Glyph 6 would start at row 8 of a sheet that is 6 rows high, so there is nowhere to
             // draw it. Glyphs 3 to 5 keep their ink in rows 4 and 5, and so are reported as cut
             // but not as empty.
             f.ink.push_back({});
             f.maps = {testing::linearMapBody(65, 71)};
             return f.writer().bytes();
         },
         {"warning: GLY1 block at offset 58 (0x3a): the cells of mapped glyph 6 lie beyond the 24 x 6-pixel sheet: the "
          "grid "
          "has more cells than the sheet holds",
          "warning: GLY1 block at offset 58 (0x3a): the cells of mapped glyphs 3 to 5 reach past the edge of the 24 x "
          "6-pixel "
          "sheet, which cuts them",
          "2 warnings, 0 notes"},
         3},
        {"mapped glyphs without width entries",
         [] {
             CleanFont f;
             // Glyphs 4 and 5 stay mapped and inked but lose their entries. They are expected in
             // this one finding alone, with no second one about ink outside a rectangle.
             f.widths.resize(4);
             return f.writer().bytes();
         },
         {"warning: WID1 block at offset 32 (0x20): mapped glyphs 4 to 5 have no width entry (the width table holds 4 "
          "entries): they are placed 0 pixels wide at their cells' left edges",
          "1 warning, 0 notes"},
         3},
        {"a width entry that leaves its cell",
         [] {
             CleanFont f;
             // 2 + 7 = 9 is one column past the 8-column cell. The ink in columns 3 and 4 stays
             // inside, and 7 is still below the 2 x 2 + 4 = 8 at which the rectangle would count
             // as much wider than its ink, so nothing else is reported.
             f.widths[2] = {2, 7};
             return f.writer().bytes();
         },
         {"warning: WID1 block at offset 32 (0x20): the entries of glyph 2 end past the right edge of their "
          "8-pixel-wide cells "
          "(glyph 2: offset 2 + width 7 = 9)",
          "1 warning, 0 notes"},
         3},
        {"ink left and right of the width rectangle",
         [] {
             CleanFont f;
             f.widths[1] = {4, 1};  // column 4 of ink in 3 and 4, none of 5
             f.widths[4] = {2, 2};  // columns 2 and 3
             return f.writer().bytes();
         },
         {"warning: WID1 block at offset 32 (0x20): glyph 1 (code 0x42 (66)): ink in columns 3 to 4, 1 column left of "
          "its "
          "width rectangle (offset 4, width 1: column 4 of the cell): the width entry is too narrow",
          "warning: WID1 block at offset 32 (0x20): glyph 4 (code 0x45 (69)): ink in columns 3 to 4, 1 column right of "
          "its "
          "width rectangle (offset 2, width 2: columns 2 to 3 of the cell): the width entry is too narrow",
          "2 warnings, 0 notes"},
         3},
        {"pixels at the threshold are no ink, one above it is",
         [] {
             CleanFont f;
             // Column 7 is just outside the rectangle of columns 1 to 6, so ink there must be
             // reported. The value 64 on glyph 0 gives no finding, while 65 on glyph 1 stretches
             // its ink to columns 3 to 7.
             f.shades = {{0, 7, 64}, {1, 7, 65}};
             return f.writer().bytes();
         },
         {"warning: WID1 block at offset 32 (0x20): glyph 1 (code 0x42 (66)): ink in columns 3 to 7, 1 column right of "
          "its "
          "width rectangle (offset 1, width 6: columns 1 to 6 of the cell): the width entry is too narrow",
          "1 warning, 0 notes"},
         3},
        {"a rectangle much wider than its ink",
         [] {
             CleanFont f;
             f.ink[3] = {3};  // one column in a rectangle of 6: 6 >= 2 x 1 + 4
             return f.writer().bytes();
         },
         {"note: WID1 block at offset 32 (0x20): glyph 3 (code 0x44 (68)): its width rectangle (offset 1, width 6: "
          "columns 1 to "
          "6 of the cell) is much wider than its ink in column 3",
          "0 warnings, 1 note"},
         0},
        {"an inked cell no code reaches, a mapped cell without ink, a blank without ink",
         [] {
             CleanFont f;
             f.ink[2] = {};
             f.ink[4] = {};
             // Code 32, the space, is the only code of the empty glyph 4, so that glyph is left
             // alone. Glyph 2 is just as empty but belongs to code 67, which is no blank, and
             // glyph 5 has ink but no pair.
             f.maps = {testing::sparseMapBody(32, 68, {{65, 0}, {66, 1}, {67, 2}, {68, 3}, {32, 4}})};
             return f.writer().bytes();
         },
         {std::string("note: ") + glyphsAt + ": the cells of glyph 5 hold ink, but no code maps them",
          std::string("note: ") + glyphsAt +
              ": the cells of mapped glyph 2 hold no ink, and not all their codes "
              "are blanks",
          "0 warnings, 2 notes"},
         0},
        {"codes a later map never answers",
         [] {
             CleanFont f;
             // This map covers 60 to 66, of which 65 and 66 already belong to the first map. By
             // itself it would send code 66 to glyph 6, beyond the last glyph, but no such finding
             // is expected, because the first map answers that code with glyph 1.
             f.maps.push_back(testing::linearMapBody(60, 66));
             // Code 61 is taken by the second map and code 70 by the first. The finding names the
             // block at 296, so "the first of them" goes with the lowest code that is taken and
             // not with the earliest block in the file.
             f.maps.push_back(testing::sparseMapBody(60, 70, {{61, 0}, {70, 1}}));
             return f.writer().bytes();
         },
         {"warning: MAP1 block at offset 296 (0x128): codes 0x41 (65) to 0x42 (66) of it are already answered by "
          "earlier maps "
          "(the first of them: the MAP1 block at offset 280 (0x118)): this map never answers them",
          "warning: MAP1 block at offset 312 (0x138): codes 0x3d (61), 0x46 (70) of it are already answered by earlier "
          "maps (the "
          "first of them: the MAP1 block at offset 296 (0x128)): this map never answers them",
          "2 warnings, 0 notes"},
         3},
        {"a table with fewer entries than codes",
         [] {
             CleanFont f;
             // Codes 65 to 67 use the three entries and 68 to 70 fall back to glyph 0. That leaves
             // glyphs 3 to 5 without a code, which explains the extra note; it comes before the
             // warning although it is the milder finding.
             f.maps = {testing::tableMapBody(65, 70, {0, 1, 2})};
             return f.writer().bytes();
         },
         {std::string("note: ") + glyphsAt + ": the cells of glyphs 3 to 5 hold ink, but no code maps them",
          std::string("warning: ") + firstMapAt +
              ": its table holds 3 entries for the 6 codes of its range (codes "
              "0x41 (65) to 0x46 (70)): codes 0x44 (68) to 0x46 (70) silently "
              "show glyph 0",
          "1 warning, 1 note"},
         3},
        {"table entries beyond its range",
         [] {
             CleanFont f;
             // Four codes use entries 0 to 3, so the last two entries, glyphs 4 and 5, are never
             // reached. Their cells still hold ink, hence the note beside the warning.
             f.maps = {testing::tableMapBody(65, 68, {0, 1, 2, 3, 4, 5})};
             return f.writer().bytes();
         },
         {std::string("note: ") + glyphsAt + ": the cells of glyphs 4 to 5 hold ink, but no code maps them",
          std::string("warning: ") + firstMapAt +
              ": its table holds 6 entries for the 4 codes of its range (codes "
              "0x41 (65) to 0x44 (68)): the last 2 are never used",
          "1 warning, 1 note"},
         3},
        {"sparse pairs outside the range and repeated",
         [] {
             CleanFont f;
             // The repeated pair for 66 gives the same glyph both times and is reported all the
             // same. The stray codes 90 and 64 are expected in ascending order, not in that of the
             // pairs. Glyphs 0 to 5 all keep a code inside the range, so no note about unmapped
             // ink follows.
             f.maps = {testing::sparseMapBody(
                 65, 70, {{65, 0}, {66, 1}, {67, 2}, {66, 1}, {68, 3}, {69, 4}, {70, 5}, {90, 3}, {64, 2}})};
             return f.writer().bytes();
         },
         {std::string("warning: ") + firstMapAt +
              ": its pairs for codes 0x40 (64), 0x5a (90) lie outside its range "
              "(codes 0x41 (65) to 0x46 (70)) and never answer",
          std::string("warning: ") + firstMapAt +
              ": it gives code 0x42 (66) more than one pair: the last pair of "
              "each wins",
          "2 warnings, 0 notes"},
         3},
        {"a map method that builds no map",
         [] {
             CleanFont f;
             // The codes 32 and 33 are apart from those of the first map, so the unknown method is
             // the only thing to report.
             f.maps.push_back(testing::mapBlockBody(7, 32, 33, 0));
             return f.writer().bytes();
         },
         {"warning: MAP1 block at offset 296 (0x128): map method 7 builds no map (0 is linear, 2 a table, 3 sparse "
          "pairs): codes "
          "0x20 (32) to 0x21 (33) get no glyph from it",
          "1 warning, 0 notes"},
         3},
        {"two glyph blocks",
         [] {
             const CleanFont f;
             FontWriter font;
             // The glyph block comes first here, so the usual offsets do not apply: 32 + 224 puts
             // the widths at 256, and their 24 bytes put the second glyph block at 280. The
             // finding is attached to the earlier block, the one that is replaced.
             font.block("GLY1", testing::glyphBlockBodyFromRaster(f.fields, f.raster()));
             font.block("WID1", testing::widthBlockBody(f.widths));
             font.block("GLY1", testing::glyphBlockBodyFromRaster(f.fields, f.raster()));
             font.block("MAP1", f.maps[0]);
             return font.bytes();
         },
         {"warning: GLY1 block at offset 32 (0x20): the later GLY1 block at offset 280 (0x118) replaces this one: a "
          "reader of the font takes only the last glyph block's sheets and layout",
          "1 warning, 0 notes"},
         3},
        {"width blocks that overlap, and one not where it says",
         [] {
             const CleanFont f;
             FontWriter font;
             // Entries are taken by their place in the file, so these three stand at positions 0
             // to 2 whatever range the block claims. The second block claims 3 to 5 and does stand
             // there, so it is reported only for sharing glyphs 3 and 4 with this one. Together
             // they hold six entries, enough for every mapped glyph.
             font.block("WID1", testing::widthBlockBody(2, 4, {{1, 6}, {1, 6}, {1, 6}}));
             font.block("WID1", testing::widthBlockBody(3, 5, {{1, 6}, {1, 6}, {1, 6}}));
             font.block("GLY1", testing::glyphBlockBodyFromRaster(f.fields, f.raster()));
             font.block("MAP1", f.maps[0]);
             return font.bytes();
         },
         {"warning: WID1 block at offset 32 (0x20): it gives its entries for glyphs 2 to 4, but entries go by file "
          "order: they "
          "stand at positions 0 to 2",
          "warning: WID1 block at offset 50 (0x32): its entries for glyphs 3 to 5 overlap those of the WID1 block at "
          "offset 32 (0x20): "
          "entries go by file order, so these stand at positions 3 to 5",
          "2 warnings, 0 notes"},
         3},
        {"a width block meeting the later of two earlier ones that touch",
         [] {
             const CleanFont f;
             FontWriter font;
             font.block("WID1", testing::widthBlockBody(0, 2, {{1, 6}, {1, 6}, {1, 6}}));
             font.block("WID1", testing::widthBlockBody(3, 5, {{1, 6}, {1, 6}, {1, 6}}));
             // Glyph 4 lies in the second block's range, 3 to 5, and not in the first's, 0 to 2,
             // so the finding must name the block at 50. Six entries come before this one, which
             // puts it at position 6.
             font.block("WID1", testing::widthBlockBody(4, 4, {{1, 6}}));
             font.block("GLY1", testing::glyphBlockBodyFromRaster(f.fields, f.raster()));
             font.block("MAP1", f.maps[0]);
             return font.bytes();
         },
         {"warning: WID1 block at offset 68 (0x44): its entries for glyph 4 overlap those of the WID1 block at offset "
          "50 (0x32): entries go "
          "by file order, so these stand at position 6",
          "1 warning, 0 notes"},
         3},
        {"a block whose size runs past the end of the file",
         [] { return CleanFont().writer().block("INF1", Bytes(4, 0), 100).bytes(); },
         {"warning: INF1 block at offset 296 (0x128): its size, 100 bytes, runs 88 bytes past the end of the file (308 "
          "bytes)",
          "1 warning, 0 notes"},
         3},
        {"bytes after the last block",
         [] {
             // Five bytes cannot hold an 8-byte block header, so they are reported as a count of
             // bytes at an offset and not as a block.
             return CleanFont().writer().raw({1, 2, 3, 4, 5}).bytes();
         },
         {"warning: 5 bytes at offset 296 (0x128) after the last block are too few for a block header and are never "
          "read",
          "1 warning, 0 notes"},
         3},
        {"a block size below 8",
         [] { return CleanFont().writer().block("INF1", Bytes(8, 0), 4).bytes(); },
         {"warning: INF1 block at offset 296 (0x128): its size, 4 bytes, is less than its own 8-byte header: the walk "
          "stops here, "
          "and the 8 bytes after this header are never read",
          "1 warning, 0 notes"},
         3},
        {"an unsupported texture format",
         [] {
             CleanFont f;
             FontWriter font;
             font.block("WID1", testing::widthBlockBody(f.widths));
             // The width block is written first, so the glyph block keeps its usual offset of 56
             // even with no sheet data after its fields. Without sheets there is no ink to judge,
             // and the format is the only finding.
             f.fields.textureFormat = 6;
             font.block("GLY1", testing::glyphBlockBody(f.fields, {}));
             font.block("MAP1", f.maps[0]);
             return font.bytes();
         },
         {std::string("warning: ") + glyphsAt +
              ": texture format 6 (0x6) is not supported: this block gives no "
              "sheets",
          "1 warning, 0 notes"},
         3},
        {"maps without a glyph block",
         [] { return FontWriter().block("MAP1", testing::linearMapBody(65, 70)).bytes(); },
         {"warning: the font has no glyph block: none of its 6 mapped codes has a glyph to show", "1 warning, 0 notes"},
         3},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        // Each case has a directory of its own, so nothing that one run writes can reach the next.
        testing::writeFile(directory / "font.bin", c.font());
        const auto run = testing::runProgram({"-n", "--check", "font.bin"}, directory.path());
        EXPECT_EQ(findingLines(run.standardError), c.findings) << run.standardError;
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError;
    }
}

// Told that the codes are Unicode, the check writes them as such.
TEST(LayoutCheckEndToEnd, UnicodeCodesAreWrittenAsSuchWhenTheRunIsToldSo) {
    CleanFont f;
    // Codes 0x50 and 0x2010 are far apart, so they are listed with a comma and not joined by "to"
    // as neighbouring codes are.
    f.maps.push_back(testing::sparseMapBody(80, 0x2010, {{80, 9}, {0x2010, 12}}));
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", f.writer().bytes());
    const auto run = testing::runProgram({"-n", "--check", "--codes", "unicode", "font.bin"}, directory.path());
    EXPECT_EQ(run.exitStatus, 3);
    EXPECT_EQ(findingLines(run.standardError),
              (std::vector<std::string>{
                  "warning: MAP1 block at offset 296 (0x128): codes U+0050, U+2010 map to glyphs 9, 12, beyond "
                  "the last glyph the glyph block holds (5)",
                  "1 warning, 0 notes"}))
        << run.standardError;
}

// Glyphs covering most of their cells: filled 6 x 6 squares at columns and
// rows 1 to 6 of 8 x 8 cells, 4 x 2 cells on a 32 x 16 sheet, width entries
// (offset 1, width 6) around them. The ink is most of the sheet, and the
// ground is what lies outside the width rectangles.
Bytes filledSquaresFont(std::uint16_t textureFormat, const std::vector<OffsetWidth>& widths) {
    constexpr std::uint32_t width = 32, height = 16, cell = 8;
    // Format 3 stores two bytes a pixel and the squares set both to 255, so the ground is black
    // and fully clear. Any other format is drawn with one byte a pixel, which fits the format 1
    // used below.
    const bool withAlpha = textureFormat == 3;  // IA8: luminance, alpha
    const std::size_t channels = withAlpha ? 2 : 1;
    Bytes raster(std::size_t{width} * height * channels, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // 36 of the 64 pixels in a cell are ink, so 255 is the commonest value on the sheet. A
            // check that took the commonest value of the whole sheet for the ground would see ink
            // and ground swapped.
            const bool inSquare = x % cell >= 1 && x % cell <= 6 && y % cell >= 1 && y % cell <= 6;
            if (!inSquare) continue;
            for (std::size_t k = 0; k < channels; ++k) raster[(std::size_t{y} * width + x) * channels + k] = 255;
        }
    }
    testing::GlyphBlockFields fields = testing::glyphSheetFields(textureFormat, width, height, 7, 4, 2);
    fields.cellWidth = cell;
    fields.cellHeight = cell;
    FontWriter font;
    font.block("WID1", testing::widthBlockBody(widths));
    font.block("GLY1", testing::glyphBlockBodyFromRaster(fields, raster));
    font.block("MAP1", testing::linearMapBody(65, 72));
    return font.bytes();
}

TEST(LayoutCheckEndToEnd, InkCoveringMostOfTheSheetsIsStillInk) {
    const std::vector<OffsetWidth> fitting(8, {1, 6});
    std::vector<OffsetWidth> oneTooNarrow = fitting;
    // The rectangle shrinks to columns 2 to 5 around ink in columns 1 to 6, one column short on
    // each side. Some ink now lies outside a rectangle, but the zeros there still outnumber it, so
    // the ground stays 0.
    oneTooNarrow[2] = {2, 4};
    const std::string narrow =
        "warning: WID1 block at offset 32 (0x20): glyph 2 (code 0x43 (67)): ink in columns 1 to "
        "6, 1 column left of and 1 column right of its width rectangle (offset 2, width 4: "
        "columns 2 to 5 of the cell): the width entry is too narrow";
    const struct {
        std::string what;
        Bytes font;
        std::vector<std::string> findings;
    } cases[] = {
        {"white squares on black, I8", filledSquaresFont(1, fitting), {"0 warnings, 0 notes"}},
        {"white squares on a clear ground, IA8", filledSquaresFont(3, fitting), {"0 warnings, 0 notes"}},
        {"one width entry too narrow", filledSquaresFont(1, oneTooNarrow), {narrow, "1 warning, 0 notes"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", testCase.font);
        const auto run = testing::runProgram({"-n", "--check", "font.bin"}, directory.path());
        EXPECT_EQ(findingLines(run.standardError), testCase.findings) << run.standardError;
    }
}

// The findings go to standard error alone, so that a script reads them with
// the report thrown away, and the report stays what it is without --check.
TEST(LayoutCheckEndToEnd, EverySampleHasNoWarningAndKeepsItsReport) {
    for (const fs::path& sample : testing::sampleFonts()) {
        SCOPED_TRACE(sample.filename().string());
        const TemporaryDirectory directory;
        const std::string name = "samples/" + sample.filename().string();
        // The program puts the font's path, as it was given, before each finding, so both runs use
        // the same relative name and the summary line can be matched against it.
        fs::create_directory(directory / "samples");
        fs::copy_file(sample, directory / name);
        const auto plain = testing::runProgram({"-n", name}, directory.path());
        const auto checked = testing::runProgram({"-n", "--check", name}, directory.path());
        EXPECT_EQ(checked.exitStatus, 0) << checked.standardError;
        EXPECT_EQ(checked.standardOutput, plain.standardOutput);
        EXPECT_EQ(checked.standardError.find(": warning: "), std::string::npos) << checked.standardError;
        // Takes the last line: the search starts at size - 2 to step over the final newline. If
        // there is only one line, rfind returns npos, npos + 1 wraps to 0, and the whole text is
        // taken.
        const std::string last =
            checked.standardError.substr(checked.standardError.rfind('\n', checked.standardError.size() - 2) + 1);
        // Only the count of warnings is fixed; a sample may have any number of notes.
        EXPECT_EQ(last.rfind(name + ": 0 warnings, ", 0), 0u) << checked.standardError;
        // Both runs above work in the same directory and write the same out.dds, so the sheet of a
        // run without --check has to come from a directory of its own.
        EXPECT_EQ(testing::readFile(directory / "out.dds"), [&] {
            const TemporaryDirectory other;
            fs::create_directory(other / "samples");
            fs::copy_file(sample, other / name);
            testing::runProgram({"-n", name}, other.path());
            return testing::readFile(other / "out.dds");
        }());
    }
}

// 0 for a clean font or notes alone, 3 for warnings, 1 when the run itself
// failed (whatever the check found), 2 for a usage error.
TEST(LayoutCheckEndToEnd, TheExitStatusTellsCleanFromWarningsFromFailure) {
    CleanFont withNote;
    // A single column of ink in a rectangle of 6 gives a note, while the width entry below, 2 + 7
    // = 9 in a cell of 8, gives a warning. The two fonts differ in severity, which is what decides
    // between 0 and 3.
    withNote.ink[3] = {3};
    CleanFont withWarning;
    withWarning.widths[2] = {2, 7};
    struct {
        std::string name;
        Bytes font;
        std::vector<std::string> options;
        int exitStatus;
    } const cases[] = {
        {"clean", CleanFont().writer().bytes(), {"--check"}, 0},
        {"a note", withNote.writer().bytes(), {"--check"}, 0},
        {"a warning", withWarning.writer().bytes(), {"--check"}, 3},
        {"a warning without --check", withWarning.writer().bytes(), {}, 0},
        {"a warning and an output the font cannot give",
         FontWriter().block("MAP1", testing::linearMapBody(65, 70)).bytes(),
         {"--check", "--layout", "l.png"},
         1},
        {"a warning and an output that cannot be written",
         withWarning.writer().bytes(),
         {"--check", "--html", "missing-folder-is-a-file/page.html"},
         1},
        {"a usage error", withWarning.writer().bytes(), {"--check", "--bogus"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", c.font);
        // An ordinary file stands where the --html path needs a folder, so the page cannot be
        // created there. The font has a warning too, which shows that a failed run's 1 takes
        // precedence over the 3.
        testing::writeFile(directory / "missing-folder-is-a-file", testing::bytesOf("a file"));
        std::vector<std::string> arguments{"-n"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("font.bin");
        const auto run = testing::runProgram(arguments, directory.path());
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError;
    }
}

}  // namespace
}  // namespace fontsheet
