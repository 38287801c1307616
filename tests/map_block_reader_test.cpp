/*
 * Builds small fonts in memory, walks them and checks both the printed report and the glyph index
 * that codes look up to through the registry of code maps. Most tests are tables of cases run
 * through one helper, which collects lookups while the walked font is at hand and compares
 * afterwards. The last test instead compares the registry with maps built directly and searched in
 * block order. Throughout, -1 means that no map answers, while 0 is a real answer that ends the
 * search, so the order of a font's blocks matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "maps/code_map.hpp"
#include "maps/code_map_registry.hpp"
#include "support/font_writer.hpp"
#include "support/map_blocks.hpp"
#include "support/state_after_walk.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::linearMapBody;
using testing::mapBlockBody;
using testing::sparseMapBody;
using testing::tableMapBody;
using testing::walkInMemoryThen;

// The glyph a code must look up to: -1 when no map may answer it, which differs from an expected
// glyph 0.
struct CodeLookup {
    std::uint16_t code;
    std::int32_t glyph;
};

// Without a glyph block nothing can be placed on a sheet: only the index shows.
std::string unplacedGlyphReport(std::int32_t index) {
    // The number stays decimal even where a width block has switched the map lines to hexadecimal:
    // that case expects "count a" for 10 but 33 for A.
    const std::string number = std::to_string(index);
    return "Index of A: " + number + "\nIndex of A: " + number + " 0 0\n(0, 0) (0, 0)\n";
}

// The lookups also feed the expected report: the entry for code 65, if there is one, supplies the
// index printed for A.
struct MapFontCase {
    const char* what;
    Bytes font;
    std::string blockLines;  // everything between "reading" and the glyph report
    std::vector<CodeLookup> lookups;
};

void checkMapFont(const MapFontCase& mapCase) {
    std::vector<std::int32_t> answers;
    // The answers are gathered as plain integers inside the callback, where the walked font is
    // available, and compared once the walk has returned its report.
    const std::string report = walkInMemoryThen(mapCase.font, [&](const FontContents& font) {
        for (const CodeLookup& lookup : mapCase.lookups)
            answers.push_back(font.codeMapRegistry.findGlyphIndex(lookup.code));
    });
    // A case that doesn't list code 65 thereby claims that A has no glyph. Where A does map to
    // one, the lookup has to be listed or the report comparison fails.
    std::int32_t indexOfA = -1;
    for (const CodeLookup& lookup : mapCase.lookups) {
        if (lookup.code == 65) indexOfA = lookup.glyph;
    }
    EXPECT_EQ(report, mapCase.blockLines + unplacedGlyphReport(indexOfA)) << mapCase.what;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], mapCase.lookups[i].glyph) << mapCase.what << ", code " << mapCase.lookups[i].code;
    }
}

// A linear map answers with the code's distance from the first code, so 65 in 32 to 126 gives 33.
// Several cases put a second map behind the first to tell a stored 0 from no answer: in the short
// table 66 gives 0 although the later map would give 66, while 68 lies outside the table and falls
// through to 68. With four entries for 64 to 65, code 66 gives 0 from the later map, not the
// dropped 10.
TEST(MapBlockReader, BuildsTheMapItsMethodNames) {
    const std::vector<MapFontCase> cases = {
        {"linear, count printed only",
         FontWriter().block("MAP1", linearMapBody(32, 126, 5)).bytes(),
         "Read MAP1\nmap method 0 range 32 to 126, count 5\n",
         {{65, 33}, {31, -1}, {127, -1}}},
        {"method 1 builds nothing and reads no entry",
         FontWriter()
             .block("MAP1", mapBlockBody(1, 0, 100, 2, {0, 1, 0, 2}))
             .block("MAP1", linearMapBody(60, 70))
             .bytes(),
         "Read MAP1\nmap method 1 range 0 to 100, count 2\nRead MAP1\nmap method 0 range 60 to 70, count 0\n",
         {{65, 5}, {0, -1}}},
        {"an unknown method builds nothing",
         FontWriter().block("MAP1", mapBlockBody(7, 0, 100, 0)).block("MAP1", mapBlockBody(65535, 0, 100, 9)).bytes(),
         "Read MAP1\nmap method 7 range 0 to 100, count 0\nRead MAP1\nmap method 65535 range 0 to 100, count 9\n",
         {{65, -1}}},
        {"a short table leaves zeros that hide a later map",
         FontWriter().block("MAP1", tableMapBody(65, 67, {7})).block("MAP1", linearMapBody(0, 100)).bytes(),
         "Read MAP1\nmap method 2 range 65 to 67, count 1\nRead MAP1\nmap method 0 range 0 to 100, count 0\n",
         {{65, 7}, {66, 0}, {67, 0}, {68, 68}, {64, 64}}},
        {"a reversed table range fills from the smaller code",
         FontWriter().block("MAP1", tableMapBody(67, 65, {1, 2, 3})).bytes(),
         "Read MAP1\nmap method 2 range 67 to 65, count 3\n",
         {{65, 1}, {66, 2}, {67, 3}, {68, -1}}},
        {"table entries past the last position are dropped",
         FontWriter().block("MAP1", tableMapBody(64, 65, {8, 9, 10, 11})).block("MAP1", linearMapBody(66, 66)).bytes(),
         "Read MAP1\nmap method 2 range 64 to 65, count 4\nRead MAP1\nmap method 0 range 66 to 66, count 0\n",
         {{65, 9}, {64, 8}, {66, 0}, {63, -1}}},
        {"sparse: the last pair for a code wins, pairs outside the range never answer",
         FontWriter().block("MAP1", sparseMapBody(200, 60, {{65, 3}, {150, 4}, {65, 9}, {50, 4}})).bytes(),
         "Read MAP1\nmap method 3 range 200 to 60, count 4\n",
         {{65, 9}, {150, 4}, {151, -1}, {50, -1}}},
        {"an empty sparse map answers nothing",
         FontWriter().block("MAP1", sparseMapBody(0, 65535, {})).block("MAP1", linearMapBody(65, 66)).bytes(),
         "Read MAP1\nmap method 3 range 0 to 65535, count 0\nRead MAP1\nmap method 0 range 65 to 66, count 0\n",
         {{65, 0}, {66, 1}, {0, -1}}},
        {"the earlier of two overlapping blocks answers",
         FontWriter()
             .block("MAP1", linearMapBody(60, 70))
             .block("MAP1", sparseMapBody(0, 100, {{65, 1}, {71, 2}}))
             .bytes(),
         "Read MAP1\nmap method 0 range 60 to 70, count 0\nRead MAP1\nmap method 3 range 0 to 100, count 2\n",
         {{65, 5}, {71, 2}}},
        {"numbers follow the base an earlier block left",
         FontWriter()
             .block("WID1", testing::widthBlockBody(1, 0, {}))
             .block("MAP1", linearMapBody(32, 126, 10))
             .bytes(),
         "Read WID1\n\n0 0 0\n\n0 0 0\nRead MAP1\nmap method 0 range 20 to 7e, count a\n",
         {{65, 33}}},
    };
    for (const MapFontCase& mapCase : cases) checkMapFont(mapCase);
}

TEST(MapBlockReader, EntriesThatOutrunTheBlockComeFromTheBytesBehindIt) {
    // The table claims three entries but holds one: the next block's tag "MA"
    // "P1" supplies the other two, and that block is still found and read.
    const Bytes font =
        FontWriter().block("MAP1", tableMapBody(65, 67, {5}, 3)).block("MAP1", linearMapBody(68, 70)).bytes();
    // Entries are two bytes with the high byte first, so "MA" reads as 0x4d41. Code 68 giving 0
    // shows that the walk goes on from the end of the block, not from where the entries stopped.
    checkMapFont({"outrunning table",
                  font,
                  "Read MAP1\nmap method 2 range 65 to 67, count 3\nRead MAP1\nmap method 0 range 68 to 70, count 0\n",
                  {{65, 5}, {66, 0x4d41}, {67, 0x5031}, {68, 0}}});
}

// A header number cut in half keeps the byte that is there: a lone 1 as the last code's high byte
// makes 256, so 65 in 16 to 256 gives 49. A cut entry is dropped instead: the lone 1 behind the
// table's 5 and 6 leaves code 67 at 0, not 256, and a pair with half a glyph leaves code 66
// without an answer.
TEST(MapBlockReader, AFileEndingInsideTheBlockReadsMissingHeaderBytesAsZeroAndStoresOnlyWholeEntries) {
    const std::vector<MapFontCase> cases = {
        {"nothing behind the block header",
         FontWriter().block("MAP1").bytes(),
         "Read MAP1\nmap method 0 range 0 to 0, count 0\n",
         {{0, 0}, {1, -1}}},
        {"cut inside the last code",
         FontWriter().block("MAP1", {0, 0, 0, 16, 1}).bytes(),
         "Read MAP1\nmap method 0 range 16 to 256, count 0\n",
         {{65, 49}, {256, 240}, {15, -1}, {257, -1}}},
        {"cut inside the count of a table",
         FontWriter().block("MAP1", {0, 2, 0, 65, 0, 67, 0}).bytes(),
         "Read MAP1\nmap method 2 range 65 to 67, count 0\n",
         {{65, 0}, {67, 0}}},
        {"cut inside a table entry",
         FontWriter().block("MAP1", mapBlockBody(2, 65, 68, 4, {0, 5, 0, 6, 1})).bytes(),
         "Read MAP1\nmap method 2 range 65 to 68, count 4\n",
         {{65, 5}, {66, 6}, {67, 0}, {68, 0}}},
        {"cut inside a pair",
         FontWriter().block("MAP1", mapBlockBody(3, 0, 100, 3, {0, 65, 0, 1, 0, 66, 0})).bytes(),
         "Read MAP1\nmap method 3 range 0 to 100, count 3\n",
         {{65, 1}, {66, -1}, {0, -1}}},
    };
    for (const MapFontCase& mapCase : cases) checkMapFont(mapCase);
}

TEST(MapBlockReader, ManyOverlappingBlocksLookUpAsTheirMapsBuiltWholeWould) {
    // Pseudo-random blocks over a narrow window of codes, so that most of
    // what later blocks hold is hidden by earlier ones; each map is also built
    // directly, entry by entry, for a plain first-answer-wins lookup.
    std::mt19937 random(7);
    // Codes run from 1000 to 1399. The fixed seed and the plain remainder give the same blocks on
    // every run.
    const auto windowCode = [&] { return static_cast<std::uint16_t>(1000 + random() % 400); };
    FontWriter font;
    // The reference maps, in the order of their blocks, since the lookup below depends on it.
    std::vector<std::unique_ptr<CodeMap>> whole;
    for (int block = 0; block < 400; ++block) {
        // The two ends are drawn independently, so reversed ranges occur too.
        const std::uint16_t first = windowCode();
        const std::uint16_t last = windowCode();
        // Between 0 and 499 entries, so tables may come out shorter or longer than their range.
        std::vector<std::uint16_t> glyphs(random() % 500);
        for (std::uint16_t& glyph : glyphs) glyph = static_cast<std::uint16_t>(random());
        switch (random() % 3) {
        case 0:
            font.block("MAP1", linearMapBody(first, last));
            whole.push_back(std::make_unique<LinearCodeMap>(first, last));
            break;
        case 1: {
            font.block("MAP1", tableMapBody(first, last, glyphs));
            auto table = std::make_unique<TableCodeMap>(first, last);
            // Positions past the end of the range are passed in as well when there are more glyphs
            // than codes.
            for (std::size_t i = 0; i < glyphs.size(); ++i) table->setEntry(static_cast<std::int32_t>(i), glyphs[i]);
            whole.push_back(std::move(table));
            break;
        }
        default: {
            std::vector<testing::CodeGlyphPair> pairs;
            // The codes ignore the block's own range and may repeat, which brings in pairs outside
            // it and several pairs for one code.
            for (const std::uint16_t glyph : glyphs) pairs.emplace_back(windowCode(), glyph);
            font.block("MAP1", sparseMapBody(first, last, pairs));
            auto sparse = std::make_unique<SparseCodeMap>(first, last);
            // Stored in the order of the block, so that a later pair for the same code replaces
            // the earlier one.
            for (const auto& [code, glyph] : pairs) sparse->setGlyphIndex(code, glyph);
            whole.push_back(std::move(sparse));
            break;
        }
        }
    }
    std::vector<std::int32_t> answers;
    walkInMemoryThen(font.bytes(), [&](const FontContents& walked) {
        // The counter is wider than a code, because a 16-bit one would wrap at 65535 and the loop
        // would not end. Starting at 0 makes each answer's position its code.
        for (std::uint32_t code = 0; code <= 65535; ++code) {
            answers.push_back(walked.codeMapRegistry.findGlyphIndex(static_cast<std::uint16_t>(code)));
        }
    });
    for (std::uint32_t code = 0; code <= 65535; ++code) {
        std::int32_t expected = noGlyph;
        for (const auto& map : whole) {
            expected = map->glyphIndex(static_cast<std::uint16_t>(code));
            // Glyph 0 stops the search as well; if no map answers, the expected value stays
            // noGlyph.
            if (expected != noGlyph) break;
        }
        // Stops at the first wrong code, as one misplaced range could otherwise report hundreds.
        ASSERT_EQ(answers[code], expected) << "code " << code;
    }
}

}  // namespace
}  // namespace fontsheet
