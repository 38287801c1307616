// The map blocks the import writes answer exactly the map asked for, for all
// 65536 codes, read back by the real map block reader, in few bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "import/map_builder.hpp"
#include "maps/code_map_registry.hpp"
#include "support/font_writer.hpp"
#include "support/state_after_walk.hpp"

namespace fontsheet {
namespace {

CodeAnswers unanswered() {
    CodeAnswers answers;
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

struct MapCase {
    std::string what;
    std::function<CodeAnswers(std::mt19937&)> make;
    std::size_t mostBytes;  // the builder must do at least this well
};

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
             a[65] = 94;
             return a;
         },
         16 + 16 + 4},
        {"a linear range and added accented letters",
         [](std::mt19937&) {
             CodeAnswers a = unanswered();
             fillLinear(a, 32, 126);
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
             a[65535] = 65535;
             return a;
         },
         16 + 4 + 16 + 2 * 65535},
        {"only the first and the last code",
         [](std::mt19937&) {
             CodeAnswers a = unanswered();
             a[0] = 7;
             a[65535] = 65535;
             return a;
         },
         2 * (16 + 2)},
        {"random glyphs on random codes",
         [](std::mt19937& random) {
             CodeAnswers a = unanswered();
             std::uniform_int_distribution<std::uint32_t> code(0, 65535), glyph(0, 65535);
             for (int i = 0; i < 2000; ++i) a[code(random)] = static_cast<std::int32_t>(glyph(random));
             return a;
         },
         16 + 4 * 2000},
        {"random runs, linear or not, with holes and moves",
         [](std::mt19937& random) {
             CodeAnswers a = unanswered();
             std::uniform_int_distribution<std::uint32_t> start(0, 65000), length(1, 400), glyph(0, 2000), kind(0, 3);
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
                if (readBack[code] != wanted[code] && wrong++ < 5)
                    ADD_FAILURE() << "code " << code << " answers " << readBack[code] << ", wanted " << wanted[code];
            }
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(answersOf(plan), wanted);
        }
    }
}

}  // namespace
}  // namespace fontsheet
