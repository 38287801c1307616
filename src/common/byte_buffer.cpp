/*
 * Gets memory so that running out shows in the result and not as an exception: a new buffer
 * through the nothrow form of new, a vector by catching what its resize throws.
 */
#include "common/byte_buffer.hpp"

#include <limits>
#include <new>
#include <stdexcept>

namespace fontsheet {

ByteBuffer ByteBuffer::allocate(std::size_t size) {
    ByteBuffer buffer;
    // One byte for an empty buffer, so that it still tells success from failure.
    buffer.storage_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (buffer.storage_) buffer.size_ = size;
    return buffer;
}

bool resizeBytes(std::vector<std::uint8_t>& bytes, std::uint64_t size) {
    // Where size_t has 32 bits, the cast below would cut a larger size down to a small one.
    if (size > std::numeric_limits<std::size_t>::max()) return false;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

std::string cannotAllocate(std::uint64_t bytes) { return "cannot allocate " + std::to_string(bytes) + " bytes"; }

}  // namespace fontsheet
