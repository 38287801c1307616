#pragma once
// An uncleared byte buffer whose allocation may fail without an exception.

#include <cstddef>
#include <cstdint>
#include <memory>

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

}  // namespace fontsheet
