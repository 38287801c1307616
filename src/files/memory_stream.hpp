#pragma once
// A seekable input stream over bytes held in memory, for a font that arrived
// through a pipe. Seeking behaves as on a file: any position from 0 on may be
// sought, also beyond the end, where reading meets the end of the stream.
//
// The bytes may be held in pieces, one after another, so that a stream read
// to its end never needs one block of its whole size: growing one vector
// would hold the old and the new block at once while it is copied.

#include <cstdint>
#include <istream>
#include <streambuf>
#include <vector>

namespace fontsheet {

class MemoryStreamBuffer : public std::streambuf {
public:
    explicit MemoryStreamBuffer(std::vector<char> bytes);
    // The stream is the pieces' bytes in order; empty pieces are dropped.
    explicit MemoryStreamBuffer(std::vector<std::vector<char>> pieces);

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    off_type position() const;
    void standAt(off_type position);

    std::vector<std::vector<char>> pieces_;
    std::vector<off_type> starts_;  // stream offset of each piece's first byte
    off_type size_ = 0;
    std::size_t piece_ = 0;  // the piece that holds the get area
    off_type pastEnd_ = 0;  // how far beyond the last byte the position stands
};

class MemoryInputStream : public std::istream {
public:
    explicit MemoryInputStream(std::vector<char> bytes);
    explicit MemoryInputStream(std::vector<std::vector<char>> pieces);

private:
    MemoryStreamBuffer buffer_;
};

}  // namespace fontsheet
