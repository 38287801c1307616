#pragma once
// The font file stores every multi-byte integer big-endian. Records of the file
// are declared with these field types, so the conversion between file order
// and host order, both ways, happens here and nowhere else.

#include <cstdint>

namespace fontsheet {

struct BigEndian16 {
    std::uint8_t bytes[2];
    constexpr std::uint16_t value() const { return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]); }
    constexpr void set(std::uint16_t host) {
        bytes[0] = static_cast<std::uint8_t>(host >> 8);
        bytes[1] = static_cast<std::uint8_t>(host);
    }
};

struct BigEndian32 {
    std::uint8_t bytes[4];
    constexpr std::uint32_t value() const {
        return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
               std::uint32_t{bytes[3]};
    }
    constexpr void set(std::uint32_t host) {
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(host >> (24 - 8 * i));
    }
};

static_assert(sizeof(BigEndian16) == 2 && alignof(BigEndian16) == 1);
static_assert(sizeof(BigEndian32) == 4 && alignof(BigEndian32) == 1);

constexpr std::uint16_t readBigEndian16(const std::uint8_t* bytes) { return BigEndian16{{bytes[0], bytes[1]}}.value(); }

constexpr std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
    return BigEndian32{{bytes[0], bytes[1], bytes[2], bytes[3]}}.value();
}

constexpr void writeBigEndian16(std::uint8_t* bytes, std::uint16_t value) {
    BigEndian16 field{};
    field.set(value);
    bytes[0] = field.bytes[0];
    bytes[1] = field.bytes[1];
}

constexpr void writeBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    BigEndian32 field{};
    field.set(value);
    for (int i = 0; i < 4; ++i) bytes[i] = field.bytes[i];
}

}  // namespace fontsheet
