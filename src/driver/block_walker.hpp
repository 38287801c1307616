#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>

#include "common/big_endian.hpp"

namespace fontsheet {

// The 8 bytes that open every block of the font file.
struct BlockHeader {
    char tag[4];
    BigEndian32 blockSize;  // whole block, these 8 bytes included
};
static_assert(sizeof(BlockHeader) == 8);

inline constexpr std::int64_t fileHeaderSize = 32;
// Positions and seek offsets of the walk are signed 32-bit quantities.
inline constexpr std::uint32_t largestBlockSize = 0x7fffffff;

// Visits every block from offset 32 on, prints one "Read " line per block,
// hands known tags to their readers and closes with the glyph report.
// Answers how many blocks had a known tag (INF1, WID1, GLY1, MAP1).
std::size_t walkBlocks(std::istream& font);

// Clears what the block readers accumulate, so one process can run several
// walks (tests, fuzzing). A normal run never needs it.
void resetRunState();

}  // namespace fontsheet
