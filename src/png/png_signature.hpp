#pragma once
// The eight bytes every PNG file starts with.

#include <array>
#include <cstdint>

namespace fontsheet {

inline constexpr std::array<std::uint8_t, 8> pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

}  // namespace fontsheet
