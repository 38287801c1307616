#pragma once
// A seekable input stream over bytes held in memory, for a font that arrived
// through a pipe. Seeking behaves as on a file: any position from 0 on may be
// sought, also beyond the end, where reading meets the end of the stream.

#include <istream>
#include <streambuf>
#include <vector>

namespace fontsheet {

class MemoryStreamBuffer : public std::streambuf {
public:
    explicit MemoryStreamBuffer(std::vector<char> bytes);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    std::vector<char> bytes_;
    off_type pastEnd_ = 0;  // how far beyond the last byte the position stands
};

class MemoryInputStream : public std::istream {
public:
    explicit MemoryInputStream(std::vector<char> bytes);

private:
    MemoryStreamBuffer buffer_;
};

}  // namespace fontsheet
