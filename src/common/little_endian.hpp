#pragma once
// Files of other programs (the binary bitmap-font descriptor) store their
// integers little-endian. Their records are declared with these field types,
// so the conversion between that order and host order happens here and
// nowhere else.

#include <cstdint>

namespace fontsheet {

template <typename Host, int Bytes>
struct LittleEndian {
    std::uint8_t bytes[Bytes];
    constexpr Host value() const {
        std::uint64_t raw = 0;
        for (int i = Bytes - 1; i >= 0; --i) raw = (raw << 8) | bytes[i];
        return static_cast<Host>(raw);  // signed types take the two's-complement pattern
    }
    constexpr void set(Host host) {
        auto raw = static_cast<std::uint64_t>(host);
        for (int i = 0; i < Bytes; ++i, raw >>= 8) bytes[i] = static_cast<std::uint8_t>(raw);
    }
};

using LittleEndianU16 = LittleEndian<std::uint16_t, 2>;
using LittleEndianS16 = LittleEndian<std::int16_t, 2>;
using LittleEndianU32 = LittleEndian<std::uint32_t, 4>;

static_assert(sizeof(LittleEndianU16) == 2 && alignof(LittleEndianU16) == 1);
static_assert(sizeof(LittleEndianS16) == 2 && alignof(LittleEndianS16) == 1);
static_assert(sizeof(LittleEndianU32) == 4 && alignof(LittleEndianU32) == 1);

}  // namespace fontsheet
