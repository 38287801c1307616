#include "common/byte_buffer.hpp"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fontsheet {
namespace {

#if defined(__linux__)
constexpr std::size_t hugePageSize = std::size_t{2} << 20;
constexpr std::size_t smallestHugeBuffer = std::size_t{8} << 20;
#endif

}  // namespace

void ByteBuffer::Release::operator()(std::uint8_t* bytes) const {
    if (aligned) {
        std::free(bytes);
    } else {
        delete[] bytes;
    }
}

ByteBuffer ByteBuffer::allocate(std::size_t size) {
    ByteBuffer buffer;
#if defined(__linux__)
    if (size >= smallestHugeBuffer && size <= SIZE_MAX - hugePageSize) {
        const std::size_t rounded = (size + hugePageSize - 1) / hugePageSize * hugePageSize;
        if (void* memory = std::aligned_alloc(hugePageSize, rounded)) {
            madvise(memory, rounded, MADV_HUGEPAGE);  // only advice; failure changes nothing
            buffer.storage_ = {static_cast<std::uint8_t*>(memory), Release{true}};
            buffer.size_ = size;
            return buffer;
        }
    }
#endif
    if (auto* memory = new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]) {
        buffer.storage_ = {memory, Release{false}};
        buffer.size_ = size;
    }
    return buffer;
}

}  // namespace fontsheet
