#pragma once
// A file an import reads whole (a descriptor, a page): it must be a regular
// file of a size the caller can justify before a byte of it is held. It is
// opened once, without waiting (a FIFO put in its place cannot hold the run),
// and what was opened is what is checked and read: a file replaced meanwhile
// gives either version, whole.

#include <cstdint>
#include <filesystem>

namespace fontsheet {

enum class WholeFileOutcome { read, missing, notRegular, tooLarge, unreadable };

// The file at a path, open for reading, and what it is.
class WholeFileSource {
public:
    explicit WholeFileSource(const std::filesystem::path& path);
    ~WholeFileSource();
    WholeFileSource(const WholeFileSource&) = delete;
    WholeFileSource& operator=(const WholeFileSource&) = delete;

    // read when the file is open and regular (its size is then known).
    WholeFileOutcome outcome() const { return outcome_; }
    std::uintmax_t size() const { return size_; }
    // Reads the first `count` bytes; false when fewer are there.
    bool readInto(void* destination, std::uintmax_t count);

private:
    WholeFileOutcome outcome_ = WholeFileOutcome::unreadable;
    std::uintmax_t size_ = 0;
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// Reads the file at `path` into `bytes` (a string or a vector of bytes) when
// it is a regular file of at most `largestSize` bytes; `size` is what the
// system gave as its size.
template <typename Bytes>
WholeFileOutcome readWholeFile(const std::filesystem::path& path, std::uintmax_t largestSize, Bytes& bytes,
                               std::uintmax_t& size) {
    WholeFileSource source(path);
    size = source.size();
    if (source.outcome() != WholeFileOutcome::read) return source.outcome();
    if (size > largestSize) return WholeFileOutcome::tooLarge;
    bytes.assign(static_cast<std::size_t>(size), 0);
    return source.readInto(bytes.data(), size) ? WholeFileOutcome::read : WholeFileOutcome::unreadable;
}

}  // namespace fontsheet
