/*
 * Fills registries with linear, table and sparse code maps and checks which glyph each code gets
 * when their ranges overlap. The maps are handed over by unique_ptr, and their order of adding
 * decides: a code goes to the earliest map that answers it. Fixed cases spell the rule out, and
 * pseudo-random maps compare the registry with a plain search through a second, equal set. The
 * last test bounds how many entries a registry keeps when thousands of maps overlap, and checks
 * that clearing it makes room for new answers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "maps/code_map.hpp"
#include "maps/code_map_registry.hpp"

namespace fontsheet {
namespace {

std::unique_ptr<CodeMap> linearMap(std::uint16_t first, std::uint16_t last) {
    return std::make_unique<LinearCodeMap>(first, last);
}

// Writes the glyphs from position 0, the smaller end of the range. Too few leave the remaining
// positions answering 0, and those beyond the range are ignored by setEntry: 65 to 67 with {7}
// answers 7, 0, 0.
std::unique_ptr<CodeMap> tableMap(std::uint16_t first, std::uint16_t last, const std::vector<std::uint16_t>& glyphs) {
    auto map = std::make_unique<TableCodeMap>(first, last);
    for (std::size_t i = 0; i < glyphs.size(); ++i) map->setEntry(static_cast<std::int32_t>(i), glyphs[i]);
    return map;
}

// Pairs are stored in order, so a repeated code keeps its last glyph; a pair outside the range may
// be given but is not answered.
std::unique_ptr<CodeMap> sparseMap(std::uint16_t first, std::uint16_t last,
                                   const std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs) {
    auto map = std::make_unique<SparseCodeMap>(first, last);
    for (const auto& [code, glyph] : pairs) map->setGlyphIndex(code, glyph);
    return map;
}

TEST(CodeMapRegistry, TheFirstMapAppendedThatAnswersWins) {
    struct RegistryCase {
        const char* what;
        std::function<void(CodeMapRegistry&)> fill;
        // An expected -1 means that no map in the registry answers the code.
        std::vector<std::pair<std::uint16_t, std::int32_t>> lookups;  // code, glyph
    };
    const RegistryCase cases[] = {
        {"no map", [](CodeMapRegistry&) {}, {{0, -1}, {65, -1}, {65535, -1}}},
        {"overlapping linear and table",
         [](CodeMapRegistry& registry) {
             // The linear map wins up to 100, so the table, which needs 150 - 50 + 1 = 101 glyphs,
             // first shows at 101.
             registry.addMap(linearMap(0, 100));
             registry.addMap(tableMap(50, 150, std::vector<std::uint16_t>(101, 7)));
         },
         {{60, 60}, {100, 100}, {101, 7}, {150, 7}, {151, -1}}},
        {"a table hides a later map with its unwritten positions",
         [](CodeMapRegistry& registry) {
             // Only 65 is written. The table still answers 66 and 67 with 0, and 0 is an answer,
             // so the linear map's 66 and 67 stay hidden.
             registry.addMap(tableMap(65, 67, {7}));
             registry.addMap(linearMap(0, 100));
         },
         {{65, 7}, {66, 0}, {67, 0}, {64, 64}, {68, 68}}},
        {"a sparse map lets codes without a pair through",
         [](CodeMapRegistry& registry) {
             // The pair for 50 lies outside 60 to 70, so 50 falls through to the linear map just
             // as 66 does.
             registry.addMap(sparseMap(60, 70, {{65, 4}, {50, 9}}));
             registry.addMap(linearMap(0, 100));
         },
         {{65, 4}, {66, 66}, {50, 50}}},
        {"an empty sparse map and the base answer nothing",
         [](CodeMapRegistry& registry) {
             // Neither this map nor the base has an answer despite covering every code, and the
             // null pointer after them is accepted without effect. So 65 reaches the linear map,
             // which answers 0, its distance from 65.
             registry.addMap(sparseMap(0, 65535, {}));
             registry.addMap(std::make_unique<CodeMap>(0, 65535));
             registry.addMap(nullptr);
             registry.addMap(linearMap(65, 65));
         },
         {{65, 0}, {64, -1}}},
    };
    for (const RegistryCase& registryCase : cases) {
        CodeMapRegistry registry;
        registryCase.fill(registry);
        for (const auto& [code, glyph] : registryCase.lookups) {
            EXPECT_EQ(registry.findGlyphIndex(code), glyph) << registryCase.what << ", code " << code;
        }
    }
}

// Builds the same pseudo-random maps twice: once for the registry, once kept
// whole for a plain first-answer-wins lookup.
std::vector<std::unique_ptr<CodeMap>> randomMaps(unsigned seed, int count) {
    // Every draw comes from this one generator, so equal arguments give equal maps; the comparison
    // below depends on that.
    std::mt19937 random(seed);
    const auto code = [&] { return static_cast<std::uint16_t>(random() % 65536); };
    // Narrow ranges in a small window overlap often.
    const auto windowCode = [&] { return static_cast<std::uint16_t>(30000 + random() % 600); };
    std::vector<std::unique_ptr<CodeMap>> maps;
    for (int i = 0; i < count; ++i) {
        // About one map in eight may span any part of the code space; the others stay in the
        // window of 600 codes.
        const bool wide = random() % 8 == 0;
        const std::uint16_t first = wide ? code() : windowCode();
        // May be smaller than `first`; the maps put their two ends in order themselves.
        const std::uint16_t last = wide ? code() : windowCode();
        switch (random() % 3) {
        case 0:
            maps.push_back(linearMap(first, last));
            break;
        case 1: {
            // Up to 699 glyphs for a range that is mostly 600 codes or fewer, so tables come out
            // both overfull and partly unwritten.
            std::vector<std::uint16_t> glyphs(random() % 700);
            for (std::uint16_t& glyph : glyphs) glyph = code();
            maps.push_back(tableMap(first, last, glyphs));
            break;
        }
        default: {
            std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs(random() % 300);
            // One code in four is drawn from the full range and often falls outside the map's own;
            // codes may also repeat.
            for (auto& pair : pairs) pair = {random() % 4 == 0 ? code() : windowCode(), code()};
            maps.push_back(sparseMap(first, last, pairs));
            break;
        }
        }
    }
    return maps;
}

TEST(CodeMapRegistry, LooksUpExactlyAsIfEveryMapWereKeptWhole) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        const std::vector<std::unique_ptr<CodeMap>> whole = randomMaps(seed, 300);
        CodeMapRegistry registry;
        // The second set is moved into the registry, while `whole` stays untouched as the
        // reference.
        for (auto& map : randomMaps(seed, 300)) registry.addMap(std::move(map));
        // Counts in 32 bits, because a 16-bit counter would wrap from 65535 to 0 and never end the
        // loop.
        for (std::uint32_t code = 0; code <= 65535; ++code) {
            std::int32_t expected = noGlyph;
            for (const auto& map : whole) {
                // Without a break, the last value assigned is noGlyph, which is then the right
                // expectation for a code no map answers.
                expected = map->glyphIndex(static_cast<std::uint16_t>(code));
                if (expected != noGlyph) break;
            }
            ASSERT_EQ(registry.findGlyphIndex(static_cast<std::uint16_t>(code)), expected)
                << "seed " << seed << ", code " << code;
        }
    }
}

// Adds up the table positions and pairs still held by the registry's maps; linear and base maps
// count as nothing.
std::size_t heldEntries(const CodeMapRegistry& registry) {
    std::size_t held = 0;
    for (std::size_t i = 0; i < registry.mapCount(); ++i) {
        const CodeMap& map = registry.mapAt(i);
        if (const auto* table = dynamic_cast<const TableCodeMap*>(&map)) held += table->heldEntryCount();
        if (const auto* sparse = dynamic_cast<const SparseCodeMap*>(&map)) held += sparse->pairCount();
    }
    return held;
}

TEST(CodeMapRegistry, HoldsNoMoreThanTheCodesItCanAnswerHoweverManyMapsOverlap) {
    CodeMapRegistry registry;
    const std::vector<std::uint16_t> fullTable(65536, 1);
    // Each map reaches one code further on both sides than the one before.
    for (std::uint16_t step = 0; step < 3000; ++step) {
        // Covers 2 × step + 1 codes, of which only the two outermost are new. Over 3000 steps the
        // sizes add up to 3000 × 3000 = 9000000.
        registry.addMap(
            tableMap(static_cast<std::uint16_t>(32768 - step), static_cast<std::uint16_t>(32768 + step), fullTable));
        // Shares one of its two codes with the next step's map, so codes 0 to 3000 are all covered
        // in the end.
        registry.addMap(sparseMap(0, 65535, {{step, 2}, {static_cast<std::uint16_t>(step + 1), 2}}));
        // The same map each time; after the first it has nothing new to answer.
        registry.addMap(linearMap(0, 100));
    }
    EXPECT_LE(heldEntries(registry), 2u * 65536);  // kept whole: about 9 million
    EXPECT_LE(registry.mapCount(), 3u * 3000);
    EXPECT_EQ(registry.findGlyphIndex(32768), 1);
    // The first sparse map came before the first linear one and holds 0 and 1, so 0 gives 2, while
    // 50 below still gets the linear map's 50.
    EXPECT_EQ(registry.findGlyphIndex(0), 2);
    EXPECT_EQ(registry.findGlyphIndex(3000), 2);
    // Lies between the last sparse code, 3000, and the lowest table code, 32768 - 2999 = 29769.
    EXPECT_EQ(registry.findGlyphIndex(3001), -1);
    EXPECT_EQ(registry.findGlyphIndex(50), 50);
    EXPECT_EQ(registry.findGlyphIndex(65535), -1);

    registry.clear();
    EXPECT_EQ(registry.mapCount(), 0u);
    EXPECT_EQ(registry.findGlyphIndex(32768), -1);
    // Clearing must also forget which codes were already covered, or this map would be taken for
    // hidden and 32768 would stay unanswered.
    registry.addMap(linearMap(32768, 32768));
    EXPECT_EQ(registry.findGlyphIndex(32768), 0);
}

}  // namespace
}  // namespace fontsheet
