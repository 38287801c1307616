#pragma once
// An uncleared byte buffer whose allocation may fail without an exception.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontsheet {

class ByteBuffer {
public:
    // An empty buffer (data() is nullptr) when the memory cannot be had.
    static ByteBuffer allocate(std::size_t size);

    std::uint8_t* data() const { return storage_.get(); }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return storage_ != nullptr; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t size_ = 0;
};

// Resizes `bytes` to `size`; false, leaving it as it was, when the memory
// cannot be had.
bool resizeBytes(std::vector<std::uint8_t>& bytes, std::uint64_t size);

// "cannot allocate N bytes"
std::string cannotAllocate(std::uint64_t bytes);

}  // namespace fontsheet
