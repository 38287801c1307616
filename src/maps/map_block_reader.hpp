#pragma once

#include <cstdint>
#include <istream>

#include "common/big_endian.hpp"
#include "maps/code_map_registry.hpp"

namespace fontsheet {

// The first 16 bytes of a map block; the entries follow.
struct MapBlockHeader {
    char tag[4];
    BigEndian32 blockSize;
    BigEndian16 mapMethod;
    BigEndian16 firstCode;  // one end of the code range
    BigEndian16 lastCode;   // the other end
    BigEndian16 entryCount;
};
static_assert(sizeof(MapBlockHeader) == 16);

enum MapMethod : std::uint16_t { linearMapMethod = 0, tableMapMethod = 2, sparseMapMethod = 3 };

// Reads the map block at the stream's position, prints its line and appends
// its map to `codeMapRegistry`. Header bytes beyond the end of the file read
// as 0; an entry the file cuts short is not stored. All map blocks of a run
// together read at most twice the file's size in entries (overlapping blocks
// read the same bytes again); entries beyond that are not read.
void readMapBlock(std::istream& font);
// Forgets the entries read so far (a new run).
void resetMapBlockReader();

}  // namespace fontsheet
