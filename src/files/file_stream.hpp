#pragma once
// The font file as an input stream whose buffer survives a seek. The walk
// seeks back to every block's start and the readers ask for the file's size;
// a file stream of the standard library drops its buffer and asks the system
// on each of those, which for a file of many small blocks costs more than all
// the rest of the run. Here a seek within the bytes already read, and a seek
// to the end, cost nothing; large reads go straight to the caller.

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

namespace fontsheet {

class FileStreamBuffer : public std::streambuf {
public:
    // Takes ownership of `file`, open for binary reading at its start. `size`
    // is the file's size, used for seeks relative to the end.
    FileStreamBuffer(std::FILE* file, std::uint64_t size);
    ~FileStreamBuffer() override;
    FileStreamBuffer(const FileStreamBuffer&) = delete;
    FileStreamBuffer& operator=(const FileStreamBuffer&) = delete;

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* destination, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    std::uint64_t position() const;
    // Reads at `at` into `destination`; the count that arrived.
    std::size_t readAt(std::uint64_t at, char* destination, std::size_t count);

    // Makes the buffer's bytes the get area again, at `at` within them.
    void enterBuffer(std::uint64_t at);
    // Stands at `at`, which the buffer does not hold; the buffer is kept.
    void leaveBuffer(std::uint64_t at);

    std::FILE* file_;
    std::uint64_t size_;
    std::vector<char> buffer_;
    std::uint64_t bufferStart_ = 0;  // file offset of the buffer's first byte
    std::size_t bufferFilled_ = 0;  // bytes the buffer holds
    bool outsideBuffer_ = false;  // the position is not within the buffer
    std::uint64_t outsidePosition_ = 0;
    std::uint64_t filePosition_ = 0;  // where the next read of `file_` starts
};

class FileInputStream : public std::istream {
public:
    FileInputStream(std::FILE* file, std::uint64_t size);

private:
    FileStreamBuffer buffer_;
};

}  // namespace fontsheet
