// The map blocks the import writes answer exactly the map asked for, for all
// 65536 codes, read back by the real map block reader, in the fewest bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/font_records.hpp"
#include "import/map_builder.hpp"
#include "maps/code_map_registry.hpp"
#include "support/font_writer.hpp"
#include "support/state_after_walk.hpp"

namespace fontsheet {
namespace {

// Builds code-to-glyph maps, has planMapBlocks choose blocks for them, and checks both what the
// blocks answer and how many bytes they take. The answers are checked twice: from the plan itself,
// and from bytes serialised by mapBlockBytes and walked as a font. The sizes are held against
// hand-worked bounds, against an exhaustive search on short maps, or against a known set of blocks
// giving the same answers. Block order matters throughout, because an earlier block hides whatever
// a later one says about the same code. Fixed seeds make the random draws repeat from run to run.
CodeAnswers unanswered() {
    CodeAnswers answers;
    // Value initialisation would leave 0 everywhere, which is a real answer (glyph 0), so a map
    // with no answers has to be filled with noGlyph.
    answers.fill(noGlyph);
    return answers;
}

// What the real walk's registry answers for a font holding only these blocks.
CodeAnswers answersReadBack(const std::vector<std::uint8_t>& mapBlocks) {
    CodeAnswers answers{};
    testing::walkInMemoryThen(testing::FontWriter().raw(mapBlocks).bytes(),
                              [&](const FontContents& font) { answers = answersOf(font.codeMapRegistry); });
    return answers;
}

// `make` receives the generator so that random cases yield a new map each round; fixed cases
// ignore it. A `mostBytes` of SIZE_MAX leaves the size unbounded and checks the answers only.
struct MapCase {
    std::string what;
    std::function<CodeAnswers(std::mt19937&)> make;
    std::size_t mostBytes;  // the builder must do at least this well
};

// Both ends are inclusive. With the default first glyph, 32 to 126 gives code 65 glyph 33. The
// counter is 32 bits wide because a 16-bit one would wrap after 65535 and the loop would never
// end.
void fillLinear(CodeAnswers& answers, std::uint32_t first, std::uint32_t last, std::int32_t firstGlyph = 0) {
    for (std::uint32_t code = first; code <= last; ++code)
        answers[code] = firstGlyph + static_cast<std::int32_t>(code - first);
}

TEST(MapBuilder, AnswersExactlyTheMapAskedForAndNoMore) {
    const MapCase cases[] = {
        {"no code answered", [](std::mt19937&) { return unanswered(); }, 0},
        {"one linear range from glyph 0",
         [](std::mt19937&) {
             CodeAnswers a = unanswered();
             fillLinear(a, 32, 126);
             return a;
         },
         16},
        {"a linear range with one code moved (A to glyph 94)",
         [](std::mt19937&) {
             CodeAnswers a = unanswered();
             fillLinear(a, 32, 126);
             // Code 65 showed glyph 33 until here. A one-entry table (16 + 2 bytes) placed before
             // the linear block hides that single answer, so the linear range need not be split.
             a[65] = 94;
             return a;
         },
         16 + 18},  // a one-entry table over the linear map
        {"a linear range and added accented letters",
         [](std::mt19937&) {
             CodeAnswers a = unanswered();
             fillLinear(a, 32, 126);
             // These 64 codes continue the glyph numbers at 95, but a linear block shows glyph 0
             // at its first code. To show 95 at 0xc0 (192) it would have to start at 97, and would
             // then also answer 127 to 191, which must stay unanswered. Hence the bound allows a
             // table of 64 entries.
             for (std::uint32_t code = 0xc0; code <= 0xff; ++code)
                 a[code] = 95 + static_cast<std::int32_t>(code - 0xc0);
             return a;
         },
         16 + 16 + 2 * 64},
        {"every code, glyph = code",
         [](std::mt19937&) {
             CodeAnswers a{};
             fillLinear(a, 0, 65535);
             return a;
         },
         16},
        {"every code, one glyph 0xffff at the last code",
         [](std::mt19937&) {
             CodeAnswers a{};
             a.fill(0);
             // A linear block over every code shows 65535 here by itself. A table without entries
             // over 0 to 65534, laid before it, turns all the other codes to glyph 0, so two bare
             // headers are enough.
             a[65535] = 65535;
             return a;
         },
         16 + 16},  // glyph 0 over a linear map of every code
        {"only the first and the last code",
         [](std::mt19937&) {
             CodeAnswers a = unanswered();
             // The bound allows two one-entry tables, 36 bytes. One sparse block with two pairs
             // would take 16 + 8 = 24, so the builder has room to spare here.
             a[0] = 7;
             a[65535] = 65535;
             return a;
         },
         2 * (16 + 2)},
        {"random glyphs on random codes",
         [](std::mt19937& random) {
             CodeAnswers a = unanswered();
             std::uniform_int_distribution<std::uint32_t> code(0, 65535), glyph(0, 65535);
             // A code drawn twice keeps its last glyph, so at most 2000 codes are answered and one
             // sparse block with a pair for each stays within the bound.
             for (int i = 0; i < 2000; ++i) a[code(random)] = static_cast<std::int32_t>(glyph(random));
             return a;
         },
         16 + 4 * 2000},
        {"random runs, linear or not, with holes and moves",
         [](std::mt19937& random) {
             CodeAnswers a = unanswered();
             std::uniform_int_distribution<std::uint32_t> start(0, 65000), length(1, 400), glyph(0, 2000), kind(0, 3);
             // Runs may overlap, and a later one overwrites an earlier one, including with
             // noGlyph, which cuts holes into it. The resulting size is hard to predict, so this
             // case sets no bound.
             for (int run = 0; run < 60; ++run) {
                 const std::uint32_t first = start(random),
                                     last = std::min<std::uint32_t>(65535, first + length(random));
                 const std::uint32_t how = kind(random);
                 for (std::uint32_t code = first; code <= last; ++code) {
                     if (how == 0)
                         a[code] = static_cast<std::int32_t>(code - first);
                     else if (how == 1)
                         a[code] = static_cast<std::int32_t>(glyph(random));
                     else if (how == 2)
                         a[code] = 0;
                     else
                         a[code] = noGlyph;
                 }
                 for (int move = 0; move < 5; ++move)
                     a[first + (last - first) / 2] = static_cast<std::int32_t>(glyph(random));
             }
             return a;
         },
         SIZE_MAX},
        {"every code answered, random glyphs",
         [](std::mt19937& random) {
             CodeAnswers a{};
             std::uniform_int_distribution<std::uint32_t> glyph(0, 65535);
             for (std::int32_t& g : a) g = static_cast<std::int32_t>(glyph(random));
             return a;
         },
         2 * (16 + 2 * 65535) + 2},
    };
    // One generator serves all cases and rounds in turn, so adding a case that draws from it
    // changes the maps of the random cases after it.
    std::mt19937 random(19);
    for (const MapCase& mapCase : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(mapCase.what + ", round " + std::to_string(round));
            const CodeAnswers wanted = mapCase.make(random);
            const std::vector<PlannedMapBlock> plan = planMapBlocks(wanted);
            const std::vector<std::uint8_t> bytes = mapBlockBytes(plan);
            EXPECT_LE(bytes.size(), mapCase.mostBytes);
            const CodeAnswers readBack = answersReadBack(bytes);
            std::size_t wrong = 0;
            for (std::size_t code = 0; code < characterCodeCount; ++code) {
                // The counter rises only on a mismatch, since && skips it otherwise. The first
                // five mismatches are printed and the rest merely counted, which keeps a badly
                // wrong map from flooding the log with up to 65536 lines.
                if (readBack[code] != wanted[code] && wrong++ < 5)
                    ADD_FAILURE() << "code " << code << " answers " << readBack[code] << ", wanted " << wanted[code];
            }
            EXPECT_EQ(wrong, 0u);
            // Checks the plan without the byte writer or the reader. If this holds while the
            // read-back differs, the fault lies in the bytes or their reading, not in the
            // planning.
            EXPECT_EQ(answersOf(plan), wanted);
        }
    }
}

// The fewest bytes of map blocks that answer `wanted` on codes 0 to n - 1
// (every other code unanswered), by trying every block on every set of codes
// still to answer. Blocks are asked in order; a block worth writing answers
// at least one code no earlier block answers, and answers it rightly.
std::size_t fewestBytesByTrial(const std::vector<std::int32_t>& wanted) {
    // Sets of codes are bit masks, bit 0 for code 0, so n must stay below 32. In practice it must
    // be far smaller, as there are 2^n sets to solve: 512 for the longest map used here, n = 9.
    const std::size_t n = wanted.size();
    const std::uint32_t everything = (1u << n) - 1;
    std::uint32_t needed = 0;
    for (std::size_t code = 0; code < n; ++code)
        if (wanted[code] != noGlyph) needed |= 1u << code;
    constexpr std::size_t unknown = SIZE_MAX;
    // One remembered result per set of answered codes. What remains to be paid depends only on
    // that set, not on which blocks produced it, so each set is solved once.
    std::vector<std::size_t> best(everything + 1, unknown);
    // `answered`: codes an earlier block answers. Returns the bytes the
    // remaining blocks need.
    std::function<std::size_t(std::uint32_t)> rest = [&](std::uint32_t answered) -> std::size_t {
        if ((answered & needed) == needed) return 0;
        if (best[answered] != unknown) return best[answered];
        // Large enough to lose to any real cover, yet different from `unknown`. The gap of 1000
        // keeps `bytes + rest(...)` from wrapping, as no single block here costs more than 16 + 4
        // * 9 = 52 bytes.
        std::size_t fewest = SIZE_MAX - 1000;
        auto tryBlock = [&](std::uint32_t newlyAnswered, std::size_t bytes) {
            // A block that adds nothing would call `rest` with the same set, whose result is not
            // stored yet, and recurse forever. Every accepted block enlarges the set, so the
            // recursion ends.
            if (newlyAnswered == 0) return;
            fewest = std::min(fewest, bytes + rest(answered | newlyAnswered));
        };
        for (std::size_t first = 0; first < n; ++first) {
            for (std::size_t last = first; last < n; ++last) {
                bool holdsUnanswered = false;
                for (std::size_t code = first; code <= last; ++code) holdsUnanswered |= wanted[code] == noGlyph;
                // Linear and table blocks answer every code in their range, so none may span a
                // code that must stay unanswered. Any longer range from the same start would
                // include that code too, so the loop can stop.
                if (holdsUnanswered) break;
                // Linear: code shows glyph code - first.
                std::uint32_t linear = 0;
                bool linearRight = true;
                for (std::size_t code = first; code <= last; ++code) {
                    // An earlier block already decides this code, so what the new block says here
                    // is hidden and cannot be wrong. Positions still count from `first`, hidden
                    // codes included.
                    if (answered >> code & 1) continue;
                    linear |= 1u << code;
                    linearRight &= wanted[code] == static_cast<std::int32_t>(code - first);
                }
                if (linearRight) tryBlock(linear, 16);
                // Table with `entries` entries; the positions past them show 0.
                for (std::size_t entries = 0; entries <= last - first + 1; ++entries) {
                    std::uint32_t table = 0;
                    bool tableRight = true;
                    for (std::size_t code = first; code <= last; ++code) {
                        if (answered >> code & 1) continue;
                        table |= 1u << code;
                        if (code - first >= entries) tableRight &= wanted[code] == 0;
                    }
                    if (tableRight) tryBlock(table, 16 + 2 * entries);
                }
            }
        }
        // Sparse: pairs for any set of codes not yet answered.
        const std::uint32_t open = needed & ~answered;
        // Steps through every non-empty subset of `open` once, in falling order: for 101 in binary
        // it visits 101, 100 and 001. Since `open` lies within `needed`, no pair answers a code
        // that should have no glyph.
        for (std::uint32_t pairs = open; pairs != 0; pairs = (pairs - 1) & open)
            tryBlock(pairs, 16 + 4 * static_cast<std::size_t>(std::popcount(pairs)));
        return best[answered] = fewest;
    };
    return rest(0);
}

TEST(MapBuilder, WritesTheFewestBytesAnyOrderOfBlocksCan) {
    std::mt19937 random(7);
    std::size_t failures = 0;
    for (int round = 0; round < 2000; ++round) {
        // Nine codes at most keep the trial of all covers quick enough for 2000 rounds.
        std::uniform_int_distribution<std::size_t> length(1, 9);
        const std::size_t n = length(random);
        // Codes of a few kinds: unanswered, glyph 0, on the line of a linear
        // map from a recent start, or any small glyph.
        std::vector<std::int32_t> wanted(n);
        std::uniform_int_distribution<int> kind(0, 9), small(0, 5);
        std::int32_t lineStart = 0;
        for (std::size_t code = 0; code < n; ++code) {
            // Of ten equally likely values, two leave the code unanswered, two give glyph 0, three
            // put it on the current line and three draw a glyph from 0 to 5. This mix makes hidden
            // codes, zero tails and linear stretches compete within a few codes.
            const int k = kind(random);
            if (k == 0) lineStart = static_cast<std::int32_t>(code);
            if (k <= 1)
                wanted[code] = noGlyph;
            else if (k <= 3)
                wanted[code] = 0;
            else if (k <= 6)
                wanted[code] = static_cast<std::int32_t>(code) - lineStart;
            else
                wanted[code] = small(random);
        }
        CodeAnswers answers = unanswered();
        std::copy(wanted.begin(), wanted.end(), answers.begin());
        // Starts false, so the expectation below holds only if the planner itself sets it.
        bool searchedAll = false;
        const std::vector<PlannedMapBlock> plan = planMapBlocks(answers, &searchedAll);
        // Stops the test at once on a wrong answer, because the size of a plan for some other map
        // says nothing.
        ASSERT_EQ(answersOf(plan), answers);
        EXPECT_TRUE(searchedAll);
        const std::size_t bytes = mapBlockBytes(plan).size();
        const std::size_t fewest = fewestBytesByTrial(wanted);
        // Fewer bytes than the trial found is a failure as well: it would mean that the trial and
        // the written blocks disagree on what a block costs or may do.
        if (bytes != fewest) {
            std::ostringstream glyphs;
            for (const std::int32_t glyph : wanted) glyphs << ' ' << glyph;
            ADD_FAILURE() << "glyphs" << glyphs.str() << ": " << bytes << " bytes written, " << fewest << " are enough";
            // Gives up at the eleventh failure.
            if (++failures > 10) break;
        }
    }
}

// Measures the bytes really written instead of repeating the size formula.
std::size_t byteCount(const std::vector<PlannedMapBlock>& blocks) { return mapBlockBytes(blocks).size(); }

void expectReadBackAs(const std::vector<PlannedMapBlock>& plan, const CodeAnswers& wanted) {
    const CodeAnswers readBack = answersReadBack(mapBlockBytes(plan));
    std::size_t wrong = 0;
    for (std::size_t code = 0; code < characterCodeCount; ++code) {
        if (readBack[code] != wanted[code] && wrong++ < 5)
            ADD_FAILURE() << "code " << code << " answers " << readBack[code] << ", wanted " << wanted[code];
    }
    EXPECT_EQ(wrong, 0u);
}

PlannedMapBlock linearBlock(std::uint16_t first, std::uint16_t last) { return {linearMapMethod, first, last, {}, {}}; }
// `glyphs` may be shorter than the range; the codes past its end show glyph 0. An empty list over
// 0 to 65535 is therefore a fallback of 16 bytes.
PlannedMapBlock tableBlock(std::uint16_t first, std::uint16_t last, std::vector<std::uint16_t> glyphs) {
    return {tableMapMethod, first, last, std::move(glyphs), {}};
}

// Maps of the shapes fonts have, as blocks a font could hold: linear ranges,
// shuffled tables, a glyph 0 fallback under everything, sparse extras.
std::vector<PlannedMapBlock> fontLikeBlocks(std::mt19937& random) {
    std::vector<PlannedMapBlock> blocks;
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<std::uint32_t> start(0, 60000), length(1, 300), glyph(0, 500), count(1, 4);
    if (coin(random) == 1) {
        // The sparse block goes first in the list, so its pairs win over the ranges that follow.
        PlannedMapBlock extras{sparseMapMethod, 0, 65535, {}, {}};
        for (std::uint32_t i = count(random); i > 0; --i)
            extras.sparsePairs.push_back(
                {static_cast<std::uint16_t>(start(random)), static_cast<std::uint16_t>(glyph(random))});
        std::sort(extras.sparsePairs.begin(), extras.sparsePairs.end(),
                  [](const SparseMapPair& a, const SparseMapPair& b) { return a.code < b.code; });
        blocks.push_back(std::move(extras));
    }
    for (std::uint32_t i = count(random); i > 0; --i) {
        const auto first = static_cast<std::uint16_t>(start(random));
        const auto last = static_cast<std::uint16_t>(std::min<std::uint32_t>(65535, first + length(random)));
        if (coin(random) == 1) {
            blocks.push_back(linearBlock(first, last));
        } else {
            std::vector<std::uint16_t> glyphs(last - first + 1u);
            // Glyphs count from 1, so no entry is 0 before or after the shuffle and no shuffled
            // table has a tail that could be dropped for free.
            for (std::size_t j = 0; j < glyphs.size(); ++j) glyphs[j] = static_cast<std::uint16_t>(j + 1);
            std::shuffle(glyphs.begin(), glyphs.end(), random);
            blocks.push_back(tableBlock(first, last, std::move(glyphs)));
        }
    }
    // Must stay last: placed earlier, it would answer every code and hide the blocks after it.
    if (coin(random) == 1) blocks.push_back(tableBlock(0, 65535, {}));  // glyph 0 for every other code
    return blocks;
}

TEST(MapBuilder, AMovedCodeCostsAtMostTheBytesItNeeds) {
    std::mt19937 random(29);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<PlannedMapBlock> old = fontLikeBlocks(random);
        CodeAnswers wanted = answersOf(old);
        // `old` itself answers this map, so its size is an upper limit for a plan of the same
        // answers.
        EXPECT_LE(byteCount(planMapBlocks(wanted)), byteCount(old));

        // One answered code moves onto another glyph: a sparse pair before
        // the old blocks would answer it, with a header when they have no
        // sparse block.
        std::vector<std::uint16_t> answered;
        for (std::uint32_t code = 0; code < characterCodeCount; ++code)
            if (wanted[code] != noGlyph) answered.push_back(static_cast<std::uint16_t>(code));
        // `answered` is never empty, as fontLikeBlocks adds at least one range, so `size() - 1`
        // cannot wrap.
        const std::uint16_t moved =
            answered[std::uniform_int_distribution<std::size_t>(0, answered.size() - 1)(random)];
        // The shift is 1 to 601, less than 65536, so the glyph always changes; the remainder keeps
        // it within 16 bits.
        wanted[moved] = (wanted[moved] + 1 + std::uniform_int_distribution<std::int32_t>(0, 600)(random)) % 65536;
        const bool oldHasSparse = std::any_of(
            old.begin(), old.end(), [](const PlannedMapBlock& block) { return block.mapMethod == sparseMapMethod; });
        bool searchedAll = false;
        const std::vector<PlannedMapBlock> plan = planMapBlocks(wanted, &searchedAll);
        // The 4 bytes are one more sparse pair. It can join the old sparse block, which comes
        // first and so overrides the rest; without such a block, a new one costs a header of 16
        // bytes.
        EXPECT_LE(byteCount(plan), byteCount(old) + 4 + (oldHasSparse ? 0 : 16));
        expectReadBackAs(plan, wanted);
    }
}

// The two fonts the fault was seen with: their maps stay as small as they
// were after one moved code.
TEST(MapBuilder, OneMovedCodeKeepsTheMapsSmall) {
    {
        SCOPED_TRACE("one table over every code, 3 entries, glyph 0 for the rest; code 3 moved onto glyph 1");
        CodeAnswers wanted = answersOf(std::vector{tableBlock(0, 65535, {5, 9, 2})});
        // Code 3 lay just past the three entries and so showed glyph 0. One more entry reaches it,
        // taking the table from 22 to 24 bytes, whereas a separate sparse block would add 20.
        wanted[3] = 1;
        const std::vector<PlannedMapBlock> plan = planMapBlocks(wanted);
        EXPECT_EQ(byteCount(plan), 16u + 2 * 4);  // the same table with a fourth entry
        expectReadBackAs(plan, wanted);
    }
    {
        SCOPED_TRACE("95 glyphs in shuffled order, glyph 0 as fallback; code 65 moved onto glyph 7");
        std::vector<std::uint16_t> shuffled(95);
        for (std::size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = static_cast<std::uint16_t>(i + 1);
        std::mt19937 random(95);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // The fallback comes second, so it answers only the codes outside 32 to 126. Together the
        // blocks take 16 + 2 * 95 + 16 = 222 bytes.
        const std::vector old{tableBlock(32, 126, shuffled), tableBlock(0, 65535, {})};
        CodeAnswers wanted = answersOf(old);
        // The shuffle may already have put glyph 7 here, so 8 is taken in that case and the code
        // really moves. Only the value of one existing entry changes, so the size need not grow.
        wanted[65] = wanted[65] == 7 ? 8 : 7;
        const std::vector<PlannedMapBlock> plan = planMapBlocks(wanted);
        EXPECT_LE(byteCount(plan), byteCount(old));
        expectReadBackAs(plan, wanted);
    }
}

// Maps that only blocks lying under others answer in few bytes.
TEST(MapBuilder, LaysMapsUnderOthersWhereThatSavesBytes) {
    struct Case {
        std::string what;
        std::vector<PlannedMapBlock> blocks;  // a cover of at most the bytes the builder must reach
    };
    // Blocks are listed topmost first. In the first case the linear block runs on beneath the
    // 21-entry table, for 58 + 16 = 74 bytes; stopped at the table, it would leave codes 121 to
    // 400, showing 71 to 350, to a table of 280 entries. In the fourth, code 21 shows glyph 6, so
    // the linear block must start at 15, under codes the table already answers.
    const Case cases[] = {
        {"a linear range with a shuffled stretch inside",
         {tableBlock(100, 120, {7, 3, 9, 1, 4, 4, 2, 8, 6, 5, 3, 3, 1, 9, 8, 7, 2, 2, 4, 6, 5}), linearBlock(50, 400)}},
        {"glyph 0 inside a linear range inside glyph 0",
         {tableBlock(1500, 1600, {}), linearBlock(1000, 2000), tableBlock(0, 65535, {})}},
        {"three levels of linear ranges and glyph 0",
         {tableBlock(500, 600, {}), linearBlock(300, 800), tableBlock(200, 900, {}), linearBlock(100, 1000),
          tableBlock(0, 65535, {})}},
        {"a linear range whose first codes another table answers",
         {tableBlock(10, 20, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), linearBlock(15, 300)}},
        {"a table whose tail is the fallback under linear ranges",
         {linearBlock(300, 500), linearBlock(700, 900), tableBlock(250, 65535, {3, 1, 4, 1, 5, 9})}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // The blocks serve twice, as the source of the wanted answers and as the size to match or
        // beat.
        const CodeAnswers wanted = answersOf(testCase.blocks);
        bool searchedAll = false;
        const std::vector<PlannedMapBlock> plan = planMapBlocks(wanted, &searchedAll);
        EXPECT_LE(byteCount(plan), byteCount(testCase.blocks));
        EXPECT_TRUE(searchedAll);
        expectReadBackAs(plan, wanted);
    }
}

// No block holds more entries than its 16-bit count can say.
TEST(MapBuilder, KeepsEveryBlockWithinItsEntryCount) {
    CodeAnswers wanted{};
    std::mt19937 random(3);
    std::uniform_int_distribution<std::int32_t> glyph(1, 65535);
    // Without a glyph 0, a table needs an entry for each code it answers, and 65536 codes are one
    // more than a block can count.
    for (std::int32_t& answer : wanted) answer = glyph(random);  // no code shows glyph 0
    const std::vector<PlannedMapBlock> plan = planMapBlocks(wanted);
    for (const PlannedMapBlock& block : plan) {
        // A count of 65536 would become 0 when cut to 16 bits.
        EXPECT_LE(block.tableGlyphs.size(), 65535u);
        EXPECT_LE(block.sparsePairs.size(), 65535u);
    }
    // A table holds all but one code; a linear map under it answers that one.
    EXPECT_EQ(byteCount(plan), 2 * 16u + 2 * 65535u);
    expectReadBackAs(plan, wanted);
}

}  // namespace
}  // namespace fontsheet
