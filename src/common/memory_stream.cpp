/*
 * Serves a byte vector as a seekable input stream. The buffer's get area spans the whole vector,
 * so reads need no refill; pastEnd_ holds the part of a position that the get area cannot express.
 */
#include "common/memory_stream.hpp"

#include <limits>
#include <utility>

namespace fontsheet {

MemoryStreamBuffer::MemoryStreamBuffer(std::vector<char> bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                          std::ios_base::openmode which) {
    if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
    const off_type size = static_cast<off_type>(bytes_.size());
    const off_type current = static_cast<off_type>(gptr() - eback()) + pastEnd_;
    off_type base = 0;
    if (direction == std::ios_base::cur) base = current;
    if (direction == std::ios_base::end) base = size;
    // Both are within the stream's range: no sum can overflow unchecked.
    if (offset < -base || (offset > 0 && base > std::numeric_limits<off_type>::max() - offset)) {
        return pos_type(off_type(-1));
    }
    const off_type target = base + offset;
    // With 10 bytes, seeking to 15 puts the read pointer at 10 and 5 in pastEnd_. Reading then
    // meets the end, and asking for the position adds both and gives 15.
    const off_type inside = target < size ? target : size;
    setg(bytes_.data(), bytes_.data() + inside, bytes_.data() + bytes_.size());
    pastEnd_ = target - inside;
    return pos_type(target);
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// The base class is built before buffer_, so it starts without a buffer; rdbuf then attaches it
// and clears the error state that the null buffer caused.
MemoryInputStream::MemoryInputStream(std::vector<char> bytes) : std::istream(nullptr), buffer_(std::move(bytes)) {
    rdbuf(&buffer_);
}

}  // namespace fontsheet
