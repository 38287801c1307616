#pragma once
// An uncleared byte buffer for a whole payload or image. Large buffers get
// huge pages where the system offers them: touching hundreds of MiB of fresh
// memory page by page otherwise costs more than decoding it.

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
    struct Release {
        bool aligned;  // from aligned_alloc, else from new[]
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<std::uint8_t[], Release> storage_;
    std::size_t size_ = 0;
};

}  // namespace fontsheet
