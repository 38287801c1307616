#pragma once
// Reads from the font stream never look past what was actually read: a short
// read leaves the rest of the destination as the caller prepared it.

#include <cstddef>
#include <cstdint>
#include <istream>

namespace fontsheet {

// Reads up to `count` bytes and returns how many arrived.
std::size_t readUpTo(std::istream& in, void* destination, std::size_t count);

// Bytes from the current position to the end of the stream (0 when unknown);
// the position is left unchanged and the stream's state cleared.
std::uint64_t bytesRemaining(std::istream& in);

// The whole stream's size: the current position plus what remains.
std::uint64_t streamSize(std::istream& in);

}  // namespace fontsheet
