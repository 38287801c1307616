/*
 * Lets an istream read and seek a C file through a single 64 KiB buffer, with large reads going
 * straight to the caller's memory. The position is either inside the buffer, told by the get
 * pointers, or outside it, told by `outsidePosition_` with an empty get area. A seek only switches
 * between these states; the file itself moves in readAt, once bytes are wanted.
 */
#include "files/file_stream.hpp"

#include <algorithm>
#include <cstring>

namespace fontsheet {
namespace {

constexpr std::size_t bufferBytes = std::size_t{64} << 10;

bool seekFile(std::FILE* file, std::uint64_t position) {
#if defined(_WIN32)
    return _fseeki64(file, static_cast<__int64>(position), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

}  // namespace

// Takes over `file`, which the destructor closes. It must be newly opened, as setvbuf has to come
// before any other operation on it.
FileStreamBuffer::FileStreamBuffer(std::FILE* file, std::uint64_t size)
    : file_(file), size_(size), buffer_(bufferBytes) {
    // This buffer is the only one: reads and seeks go straight to the system.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    enterBuffer(0);
}

FileStreamBuffer::~FileStreamBuffer() {
    if (file_ != nullptr) std::fclose(file_);
}

std::uint64_t FileStreamBuffer::position() const {
    return outsideBuffer_ ? outsidePosition_ : bufferStart_ + static_cast<std::uint64_t>(gptr() - eback());
}

// `at` must lie within the buffered bytes or just past them, and `bufferStart_` and
// `bufferFilled_` must be up to date before the call.
void FileStreamBuffer::enterBuffer(std::uint64_t at) {
    outsideBuffer_ = false;
    char* first = buffer_.data();
    setg(first, first + (at - bufferStart_), first + bufferFilled_);
}

// The empty get area sends the next read to the file. The buffered bytes stay, so a seek back
// among them needs no new read.
void FileStreamBuffer::leaveBuffer(std::uint64_t at) {
    outsideBuffer_ = true;
    outsidePosition_ = at;
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

std::size_t FileStreamBuffer::readAt(std::uint64_t at, char* destination, std::size_t count) {
    // `filePosition_` is where the file really stands; reading on from there needs no seek.
    if (filePosition_ != at) {
        std::clearerr(file_);
        if (!seekFile(file_, at)) return 0;
        filePosition_ = at;
    }
    const std::size_t got = std::fread(destination, 1, count, file_);
    filePosition_ += got;
    return got;
}

FileStreamBuffer::int_type FileStreamBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Taken before `bufferStart_` changes, because position() is computed from it.
    const std::uint64_t at = position();
    bufferFilled_ = readAt(at, buffer_.data(), buffer_.size());
    bufferStart_ = at;
    enterBuffer(at);
    return bufferFilled_ > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize FileStreamBuffer::xsgetn(char* destination, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        // With 100 bytes buffered, a request for 1000 copies those, refills and copies 900 more; a
        // request for 200000 copies the 100 and reads the other 199900 directly.
        const std::streamsize buffered = egptr() - gptr();
        if (buffered > 0) {
            const std::streamsize taken = std::min(buffered, count - done);
            std::memcpy(destination + done, gptr(), static_cast<std::size_t>(taken));
            // The cast to int is exact: no more than the buffer's 65536 bytes are taken at once.
            gbump(static_cast<int>(taken));
            done += taken;
            continue;
        }
        const auto wanted = static_cast<std::size_t>(count - done);
        if (wanted >= buffer_.size()) {
            // A payload band: no copy through the buffer.
            const std::uint64_t at = position();
            const std::size_t got = readAt(at, destination + done, wanted);
            leaveBuffer(at + got);
            done += static_cast<std::streamsize>(got);
            if (got < wanted) break;
            continue;
        }
        if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
    }
    return done;
}

FileStreamBuffer::pos_type FileStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                     std::ios_base::openmode which) {
    std::int64_t base = 0;
    if (direction == std::ios_base::cur) base = static_cast<std::int64_t>(position());
    if (direction == std::ios_base::end) base = static_cast<std::int64_t>(size_);
    // Any direction but `cur` and `end` counts from 0; from the end of 1000 bytes, an offset of
    // -10 gives 990.
    const std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0) return pos_type(off_type(-1));
    return seekpos(pos_type(off_type(target)), which);
}

FileStreamBuffer::pos_type FileStreamBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
    const off_type target = off_type(position);
    if (!(which & std::ios_base::in) || target < 0) return pos_type(off_type(-1));
    const auto at = static_cast<std::uint64_t>(target);
    // Asking for the size seeks to the end and back: the buffer stays.
    if (at >= bufferStart_ && at - bufferStart_ <= bufferFilled_) {
        enterBuffer(at);
    } else {
        leaveBuffer(at);
    }
    return position;
}

// The base is built before `buffer_`, so it starts with no buffer, which sets its bad bit; rdbuf
// then attaches the buffer and clears that state.
FileInputStream::FileInputStream(std::FILE* file, std::uint64_t size) : std::istream(nullptr), buffer_(file, size) {
    rdbuf(&buffer_);
}

}  // namespace fontsheet
