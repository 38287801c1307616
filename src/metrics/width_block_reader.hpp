#pragma once

#include <istream>

#include "common/big_endian.hpp"
#include "metrics/width_table.hpp"

namespace fontsheet {

// The first 12 bytes of a width block; two bytes per entry follow, the left
// offset and then the width.
struct WidthBlockHeader {
    char tag[4];
    BigEndian32 blockSize;
    BigEndian16 firstIndex;
    BigEndian16 lastIndex;  // inclusive; below firstIndex the block has no entries
};
static_assert(sizeof(WidthBlockHeader) == 12);

// Reads the width block at the stream's position, appends its entries to
// `widthTable`, prints them six to a line with their sums, and leaves the
// report stream in hexadecimal. Header bytes beyond the end of the file read
// as 0; an entry byte beyond it keeps the value the same byte had in the
// entry before (0 for the block's first entry). All width blocks of a run
// together print at most 65536 entries plus one per byte of the file; the
// entries of a block beyond that are not read, its sums cover those printed.
void readWidthBlock(std::istream& font);

}  // namespace fontsheet
