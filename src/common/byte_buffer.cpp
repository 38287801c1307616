#include "common/byte_buffer.hpp"

#include <new>

namespace fontsheet {

ByteBuffer ByteBuffer::allocate(std::size_t size) {
    ByteBuffer buffer;
    // One byte for an empty buffer, so that it still tells success from failure.
    buffer.storage_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (buffer.storage_) buffer.size_ = size;
    return buffer;
}

}  // namespace fontsheet
