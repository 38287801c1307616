/*
 * Checks each kind of code map alone: which glyph it gives inside its range, that it gives noGlyph
 * outside, and that the two ends may come in either order. Most tests run a table of cases,
 * building a map, filling it and passing it with its expected lookups to one shared check. The
 * others cover the full range, changing a table's range after it was filled, and using and
 * releasing every kind through the base class.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "maps/code_map.hpp"

namespace fontsheet {
namespace {

// A code and the answer expected for it, where -1 stands for no glyph and 0 is a real one.
struct Lookup {
    std::uint16_t code;
    std::int32_t glyph;
};

// The ends as given to the constructor, and as the map must report them once ordered.
struct RangeCase {
    std::uint16_t first;
    std::uint16_t last;
    std::int32_t orderedFirst;
    std::int32_t orderedLast;
    std::vector<Lookup> lookups;
};

void expectLookups(const CodeMap& map, const std::vector<Lookup>& lookups, const char* what) {
    for (const Lookup& lookup : lookups) {
        EXPECT_EQ(map.glyphIndex(lookup.code), lookup.glyph) << what << ", code " << lookup.code;
        // Both ways of asking must agree; a glyph of 0 has to count as mapped.
        EXPECT_EQ(map.isUnmapped(lookup.code), lookup.glyph == noGlyph) << what << ", code " << lookup.code;
    }
}

TEST(LinearCodeMap, AnswersTheDistanceFromTheSmallerEndInsideTheRange) {
    // Both ends belong to the range: for 32 to 126, code 65 gives 65 - 32 = 33 and 126 gives 94,
    // while 31 and 127 give -1. With the ends swapped, 10 and 5, the distance still counts from 5,
    // so 7 gives 2.
    const RangeCase cases[] = {
        {5, 10, 5, 10, {{5, 0}, {10, 5}, {4, -1}, {11, -1}}},
        {10, 5, 5, 10, {{5, 0}, {7, 2}, {10, 5}, {4, -1}, {11, -1}}},
        {7, 7, 7, 7, {{7, 0}, {6, -1}, {8, -1}}},
        {32, 126, 32, 126, {{65, 33}, {31, -1}, {127, -1}, {126, 94}}},
        {0, 0, 0, 0, {{0, 0}, {1, -1}, {65535, -1}}},
        {65535, 65535, 65535, 65535, {{65535, 0}, {65534, -1}}},
    };
    for (const RangeCase& range : cases) {
        const LinearCodeMap map(range.first, range.last);
        EXPECT_EQ(map.firstCode(), range.orderedFirst);
        EXPECT_EQ(map.lastCode(), range.orderedLast);
        expectLookups(map, range.lookups, "linear");
    }
}

TEST(LinearCodeMap, TheFullRangeMapsEveryCodeToItself) {
    // Given the larger end first. The distance from 0 is the code itself, up to 65535, which must
    // not be confused with -1.
    const LinearCodeMap map(65535, 0);
    for (std::uint32_t code = 0; code <= 65535; ++code) {
        ASSERT_EQ(map.glyphIndex(static_cast<std::uint16_t>(code)), static_cast<std::int32_t>(code));
    }
}

TEST(TableCodeMap, HasOnePositionPerCodeAndUnwrittenPositionsAnswerZero) {
    struct TableCase {
        std::uint16_t first;
        std::uint16_t last;
        // Positions count from the smaller end even when it is given last: for 67 and 65, position
        // 2 is code 67. They are signed and wide so that a case can also try -1 or 70000.
        std::vector<std::pair<std::int32_t, std::uint16_t>> entries;  // position, glyph
        // Larger end minus smaller plus one; the full range gives 65536, one more than 16 bits can
        // hold.
        std::int32_t positions;
        std::vector<Lookup> lookups;
    };
    const TableCase cases[] = {
        {10, 5, {}, 6, {{5, 0}, {10, 0}, {4, -1}, {11, -1}}},
        {65, 67, {{0, 7}}, 3, {{65, 7}, {66, 0}, {67, 0}, {68, -1}, {64, -1}}},
        {67, 65, {{0, 1}, {2, 3}}, 3, {{65, 1}, {66, 0}, {67, 3}}},
        {9, 9, {{0, 4}}, 1, {{9, 4}, {8, -1}, {10, -1}}},
        {0, 3, {{1, 65535}}, 4, {{1, 65535}, {0, 0}, {3, 0}}},
        {0, 65535, {{65535, 12}, {0, 3}}, 65536, {{65535, 12}, {0, 3}, {40000, 0}}},
        // Positions outside the table are ignored; a later write wins.
        {20, 21, {{-1, 5}, {2, 6}, {70000, 7}, {1, 8}, {1, 9}}, 2, {{20, 0}, {21, 9}, {22, -1}, {19, -1}}},
    };
    for (const TableCase& table : cases) {
        TableCodeMap map(table.first, table.last);
        for (const auto& [position, glyph] : table.entries) map.setEntry(position, glyph);
        EXPECT_EQ(map.positionCount(), table.positions);
        expectLookups(map, table.lookups, "table");
    }
}

TEST(TableCodeMap, SetRangeKeepsThePositionsThatStillFit) {
    TableCodeMap map(0, 9);
    for (std::int32_t position = 0; position < 10; ++position) {
        // Stores position + 1 so that no written entry is 0 and a 0 later on can only be an empty
        // position.
        map.setEntry(position, static_cast<std::uint16_t>(position + 1));
    }
    // Shrinks ten positions to four, codes 0 to 3, which keep glyphs 1 to 4.
    map.setRange(3, 0);
    EXPECT_EQ(map.positionCount(), 4);
    expectLookups(map, {{0, 1}, {3, 4}, {4, -1}}, "shrunk");
    map.setRange(105, 100);  // positions move with the range, dropped ones come back as 0
    EXPECT_EQ(map.positionCount(), 6);
    // Position 0 is now code 100 and keeps glyph 1. Code 104 is position 4, whose old glyph 5 was
    // dropped by the shrinking and must not reappear.
    expectLookups(map, {{100, 1}, {103, 4}, {104, 0}, {105, 0}, {3, -1}}, "moved and grown");
}

TEST(SparseCodeMap, AnswersStoredCodesInsideTheRangeOnly) {
    struct SparseCase {
        std::uint16_t first;
        std::uint16_t last;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
        // Counts distinct codes, whether in range or not: 150 given twice is one pair, while 50
        // and 201 are two although neither is answered for 100 to 200.
        std::size_t storedPairs;
        std::vector<Lookup> lookups;
    };
    const SparseCase cases[] = {
        {100, 200, {}, 0, {{100, -1}, {150, -1}, {200, -1}, {0, -1}}},
        {100, 200, {{150, 3}, {150, 9}}, 1, {{150, 9}, {151, -1}, {149, -1}}},
        {100, 200, {{50, 4}, {201, 5}}, 2, {{50, -1}, {201, -1}}},
        {200, 100, {{100, 0}, {200, 65535}}, 2, {{100, 0}, {200, 65535}, {101, -1}}},
        {0, 65535, {{65535, 1}, {0, 2}}, 2, {{65535, 1}, {0, 2}, {1, -1}}},
    };
    for (const SparseCase& sparse : cases) {
        SparseCodeMap map(sparse.first, sparse.last);
        // A later pair for the same code replaces the earlier one, so 150 ends with 9.
        for (const auto& [code, glyph] : sparse.pairs) map.setGlyphIndex(code, glyph);
        EXPECT_EQ(map.firstCode(), std::min(sparse.first, sparse.last));
        EXPECT_EQ(map.pairCount(), sparse.storedPairs);
        expectLookups(map, sparse.lookups, "sparse");
    }
}

TEST(CodeMap, TheBaseAnswersNothingAndEveryKindIsReleasedThroughIt) {
    // Holds every kind by base pointer, so lookups and destruction both have to reach the derived
    // class.
    std::vector<std::unique_ptr<CodeMap>> maps;
    maps.push_back(std::make_unique<CodeMap>(0, 10));
    maps.push_back(std::make_unique<LinearCodeMap>(0, 10));
    auto table = std::make_unique<TableCodeMap>(0, 65535);
    // Writes the very last position of a full-size table.
    table->setEntry(65535, 1);
    maps.push_back(std::move(table));
    auto sparse = std::make_unique<SparseCodeMap>(0, 10);
    sparse->setGlyphIndex(5, 5);
    maps.push_back(std::move(sparse));

    EXPECT_TRUE(maps[0]->isUnmapped(5));
    EXPECT_EQ(maps[0]->glyphIndex(5), noGlyph);
    // Being in range does not make a code mapped: the base covers 5 and still has no glyph for it.
    EXPECT_TRUE(maps[0]->inRange(5));
    // Code 11 is one past the range 0 to 10 of three of the maps. Only the table at index 2 covers
    // it, and it answers 0 because that position was never written.
    for (const auto& map : maps) EXPECT_EQ(map->glyphIndex(11), map.get() == maps[2].get() ? 0 : noGlyph);
    maps.clear();  // the sanitizers see any table or pairs left behind
}

}  // namespace
}  // namespace fontsheet
