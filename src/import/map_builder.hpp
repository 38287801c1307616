#pragma once
// The fewest bytes of map blocks that answer a given glyph index for every
// character code. The map blocks of a font are asked in file order and the
// first that answers wins; a linear or table map answers every code of its
// range (a table position past its entries answers glyph 0), so no such range
// may hold a code that must stay unanswered, while a map later in the file may
// lie under earlier ones and answer only where they leave it uncovered: a glyph
// 0 fallback under a whole font, a linear range under its moved codes.

#include <array>
#include <cstdint>
#include <vector>

#include "common/format_limits.hpp"
#include "maps/code_map_registry.hpp"

namespace fontsheet {

// By code: a glyph index from 0 to 65535, or noGlyph.
using CodeAnswers = std::array<std::int32_t, characterCodeCount>;

struct SparseMapPair {
    std::uint16_t code;
    std::uint16_t glyph;
};

struct PlannedMapBlock {
    std::uint16_t mapMethod = 0;  // linearMapMethod, tableMapMethod or sparseMapMethod
    std::uint16_t firstCode = 0;
    std::uint16_t lastCode = 0;
    std::vector<std::uint16_t> tableGlyphs;  // from the first code on; positions past the last are 0
    std::vector<SparseMapPair> sparsePairs;  // ascending codes
};

// What the registry answers, code by code.
CodeAnswers answersOf(const CodeMapRegistry& registry);

// The blocks in the order they must stand in the file. The search keeps a
// bounded number of partial covers at each code and nests at most a bounded
// number of maps; `searchedAll`, when given, tells whether neither bound cut
// anything away, so that no cover of fewer bytes exists.
std::vector<PlannedMapBlock> planMapBlocks(const CodeAnswers& answers, bool* searchedAll = nullptr);

// The blocks as the font file holds them, one after another.
std::vector<std::uint8_t> mapBlockBytes(const std::vector<PlannedMapBlock>& blocks);

// What the blocks answer when read in this order.
CodeAnswers answersOf(const std::vector<PlannedMapBlock>& blocks);

}  // namespace fontsheet
