#pragma once
// The numeric limits of the font format and of what a run takes from it, in
// one place. Character codes and glyph indices are 16-bit; a glyph block may
// count more glyphs than a map can name, but only the first 65536 can have a
// code or a width entry. The fuzzing build lowers the limits that only bound
// how much work one input may cause, so that each fuzzing run stays fast.

#include <cstdint>

namespace fontsheet {

// Character codes run from 0 to 65535.
inline constexpr std::uint32_t characterCodeCount = 65536;
inline constexpr std::uint32_t largestCharacterCode = characterCodeCount - 1;
// A map names glyphs 0 to 65535, and only those have width entries.
inline constexpr std::uint32_t glyphIndexCount = 65536;
inline constexpr std::uint32_t largestGlyphIndex = glyphIndexCount - 1;
// Positions of the width table that a glyph can have.
inline constexpr std::uint32_t widthTablePositions = glyphIndexCount;
// A map block's entry count is a 16-bit field.
inline constexpr std::uint32_t largestMapEntryCount = 65535;
// Images (their height, their payload, their DDS file) stay within the
// signed 32-bit range the format's sizes are stated in.
inline constexpr std::int64_t largestImageSize = 0x7fffffff;

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
inline constexpr bool limitsLoweredForFuzzing = true;
#else
inline constexpr bool limitsLoweredForFuzzing = false;
#endif

// The bytes of a payload past the end of the file (read as zero) may add this
// much to the image at most; beyond it the block is refused.
inline constexpr std::uint64_t largestMissingPayload = limitsLoweredForFuzzing ? 64u << 10 : 16u << 20;
// The PNG pixels of the sheets kept whole for the outputs that need them.
inline constexpr std::uint64_t defaultSheetPixelLimit = limitsLoweredForFuzzing ? 16u << 20 : 256u << 20;
// The largest image streamed to a PNG; elsewhere than in the fuzzing build
// any image the glyph blocks give is written.
inline constexpr std::uint64_t largestStreamedPngBytes = limitsLoweredForFuzzing ? 16u << 20 : UINT64_MAX;
// A hostile font can describe millions of tiny sheets; no reader wants as
// many page files. The descriptor's writer and reader both keep to it.
inline constexpr std::uint32_t largestBmfontPageCount = limitsLoweredForFuzzing ? 16 : 1024;

}  // namespace fontsheet
