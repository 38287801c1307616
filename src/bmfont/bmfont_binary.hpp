#pragma once
// The binary form of a bitmap-font descriptor, declared once for its reader
// and its writer: the magic "BMF" and version 3, then blocks, each a type
// byte and a little-endian size (of what follows the five bytes) and its
// records. Names are NUL-terminated UTF-8.

#include <cstddef>
#include <cstdint>

#include "common/little_endian.hpp"

namespace fontsheet {

inline constexpr std::uint8_t bmfontBinaryMagic[3] = {'B', 'M', 'F'};
inline constexpr std::uint8_t bmfontBinaryVersion = 3;
inline constexpr std::size_t bmfontBinaryHeaderSize = 4;  // magic and version

enum class BmfontBinaryBlock : std::uint8_t { info = 1, common = 2, pages = 3, chars = 4, kerningPairs = 5 };

struct BmfontBinaryBlockHeader {
    std::uint8_t type;
    LittleEndianU32 size;  // bytes after this header
};

// Bits of BmfontBinaryInfo::flags. The format numbers a flag byte's bits
// from the most significant: its "bit 0", smooth, is 0x80 (as readers
// take it: parse-bmfont-binary reads 0x40 as unicode).
inline constexpr std::uint8_t bmfontBinarySmooth = 1 << 7;
inline constexpr std::uint8_t bmfontBinaryUnicode = 1 << 6;
inline constexpr std::uint8_t bmfontBinaryItalic = 1 << 5;
inline constexpr std::uint8_t bmfontBinaryBold = 1 << 4;
// Bit of BmfontBinaryCommon::flags: the format's "bit 7", counted the same way.
inline constexpr std::uint8_t bmfontBinaryPacked = 1 << 0;

// Followed by the face name.
struct BmfontBinaryInfo {
    LittleEndianS16 fontSize;
    std::uint8_t flags;
    std::uint8_t charSet;
    LittleEndianU16 stretchH;
    std::uint8_t aa;
    std::uint8_t padding[4];  // up, right, down, left
    std::uint8_t spacing[2];  // across, down
    std::uint8_t outline;
};

struct BmfontBinaryCommon {
    LittleEndianU16 lineHeight;
    LittleEndianU16 base;
    LittleEndianU16 scaleW;
    LittleEndianU16 scaleH;
    LittleEndianU16 pages;
    std::uint8_t flags;
    std::uint8_t alphaChnl;
    std::uint8_t redChnl;
    std::uint8_t greenChnl;
    std::uint8_t blueChnl;
};

struct BmfontBinaryChar {
    LittleEndianU32 id;
    LittleEndianU16 x;
    LittleEndianU16 y;
    LittleEndianU16 width;
    LittleEndianU16 height;
    LittleEndianS16 xoffset;
    LittleEndianS16 yoffset;
    LittleEndianS16 xadvance;
    std::uint8_t page;
    std::uint8_t chnl;
};

struct BmfontBinaryKerningPair {
    LittleEndianU32 first;
    LittleEndianU32 second;
    LittleEndianS16 amount;
};

static_assert(sizeof(BmfontBinaryBlockHeader) == 5);
static_assert(sizeof(BmfontBinaryInfo) == 14);
static_assert(sizeof(BmfontBinaryCommon) == 15);
static_assert(sizeof(BmfontBinaryChar) == 20);
static_assert(sizeof(BmfontBinaryKerningPair) == 10);

}  // namespace fontsheet
