/*
 * Serves reads and seeks over a list of byte pieces by making one piece at a time the get area.
 * standAt finds the piece for a position, underflow moves on to the next piece when one is used
 * up, and position turns the place in the get area back into a stream offset. pieces_ and starts_
 * run in parallel and do not change after construction.
 */
#include "files/memory_stream.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace fontsheet {
namespace {

std::vector<std::vector<char>> onePiece(std::vector<char> bytes) {
    std::vector<std::vector<char>> pieces;
    pieces.push_back(std::move(bytes));
    return pieces;
}

}  // namespace

MemoryStreamBuffer::MemoryStreamBuffer(std::vector<char> bytes) : MemoryStreamBuffer(onePiece(std::move(bytes))) {}

MemoryStreamBuffer::MemoryStreamBuffer(std::vector<std::vector<char>> pieces) {
    for (std::vector<char>& piece : pieces) {
        // An empty piece would share its start with the piece after it and give underflow a get
        // area without a byte to return.
        if (piece.empty()) continue;
        starts_.push_back(size_);
        size_ += static_cast<off_type>(piece.size());
        pieces_.push_back(std::move(piece));
    }
    standAt(0);
}

MemoryStreamBuffer::off_type MemoryStreamBuffer::position() const {
    if (pieces_.empty()) return pastEnd_;
    return starts_[piece_] + static_cast<off_type>(gptr() - eback()) + pastEnd_;
}

void MemoryStreamBuffer::standAt(off_type position) {
    pastEnd_ = 0;
    if (pieces_.empty()) {
        setg(nullptr, nullptr, nullptr);
        pastEnd_ = position;
        return;
    }
    // With 7 bytes in all, position 10 leaves the get area at the last piece's end and pastEnd_ at
    // 3, from which position gives 10 again.
    if (position >= size_) {
        piece_ = pieces_.size() - 1;
        pastEnd_ = position - size_;
        position = size_;
    } else {
        // The last piece that starts at or before the position: with starts 0 and 4, position 3
        // gives piece 0 and position 4 gives piece 1.
        piece_ =
            static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin()) - 1;
    }
    std::vector<char>& piece = pieces_[piece_];
    setg(piece.data(), piece.data() + (position - starts_[piece_]), piece.data() + piece.size());
}

MemoryStreamBuffer::int_type MemoryStreamBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (pastEnd_ > 0 || piece_ + 1 >= pieces_.size()) return traits_type::eof();
    std::vector<char>& next = pieces_[++piece_];
    setg(next.data(), next.data(), next.data() + next.size());
    return traits_type::to_int_type(*gptr());
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                         std::ios_base::openmode which) {
    if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
    off_type base = 0;
    if (direction == std::ios_base::cur) base = position();
    if (direction == std::ios_base::end) base = size_;
    // Both are within the stream's range: no sum can overflow unchecked.
    if (offset < -base || (offset > 0 && base > std::numeric_limits<off_type>::max() - offset)) {
        return pos_type(off_type(-1));
    }
    standAt(base + offset);
    return pos_type(base + offset);
}

MemoryStreamBuffer::pos_type MemoryStreamBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

// The base is built before buffer_, so it starts without a buffer; rdbuf attaches it and clears
// the error state that the null buffer set.
MemoryInputStream::MemoryInputStream(std::vector<char> bytes) : std::istream(nullptr), buffer_(std::move(bytes)) {
    rdbuf(&buffer_);
}

MemoryInputStream::MemoryInputStream(std::vector<std::vector<char>> pieces)
    : std::istream(nullptr), buffer_(std::move(pieces)) {
    rdbuf(&buffer_);
}

}  // namespace fontsheet
