#pragma once
// Reads a bitmap-font text descriptor back: the info, common, page, chars and
// char lines that the bitmap-font export writes, in that order. The reading
// is strict, as the import rewrites a font from it: every field the export
// writes must be there, no other may be, numbers must lie in their range and
// ids must not repeat. Every message names the file and the line.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/format_limits.hpp"

namespace fontsheet {

struct DescriptorCharacter {
    std::uint32_t line = 0;  // in the descriptor, from 1
    std::uint32_t id = 0;  // character code, 0 to 65535
    std::int64_t x = 0, y = 0, width = 0, height = 0;  // on the page, pixels, 0 to 65535
    std::int64_t xoffset = 0, yoffset = 0, xadvance = 0;
    std::uint32_t page = 0;  // below the page count
    std::uint32_t chnl = 0;
};

// A field the font has no place for, kept to be compared with what the
// export writes.
struct DescriptorSetting {
    std::string name;  // "bold", "padding", ...
    std::string value;  // as written, quotes removed
    std::uint32_t line = 0;
};

struct BmfontDescriptorFile {
    std::string face;
    std::uint32_t size = 0;  // the cell height, as lineHeight and base
    std::uint32_t lineHeight = 0;
    std::uint32_t base = 0;
    std::uint32_t scaleW = 0;  // page width
    std::uint32_t scaleH = 0;  // page height
    std::uint32_t infoLine = 0;
    std::uint32_t commonLine = 0;
    std::vector<std::string> pageFiles;  // by page id, as written (UTF-8)
    std::vector<std::uint32_t> pageLines;
    std::vector<DescriptorSetting> settings;  // info and common fields besides the above
    std::vector<DescriptorCharacter> characters;  // in file order
};

// The most pages a descriptor may name.
inline constexpr std::uint32_t largestDescriptorPageCount = 1024;

// Parses `text`; `fileName` only goes into messages. False with `failure`
// set ("NAME:LINE: what was expected") at the first fault.
bool parseBmfontDescriptor(std::string_view text, const std::string& fileName, BmfontDescriptorFile& descriptor,
                           std::string& failure);

}  // namespace fontsheet
