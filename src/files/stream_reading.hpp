#pragma once
// Reads from the font stream never look past what was actually read: a short
// read leaves the rest of the destination as the caller prepared it.

#include <cstddef>
#include <cstdint>
#include <istream>

namespace fontsheet {

// Reads up to `count` bytes and returns how many arrived.
std::size_t readUpTo(std::istream& in, void* destination, std::size_t count);

struct StreamExtent {
    std::uint64_t remaining;  // from the current position to the end
    std::uint64_t size;  // the whole stream: the position plus what remains
};

// What remains is 0 when the end is unknown, and both are 0 when the
// position is; the position is left unchanged and the stream's state
// cleared.
StreamExtent streamExtent(std::istream& in);

}  // namespace fontsheet
