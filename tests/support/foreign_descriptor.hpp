#pragma once
// Bitmap-font descriptors as other generators write them, in the three
// forms: fields in their own order, names without quotes, the outline and
// channel fields, kerning pairs, a vendor's extra field. Written here from
// the descriptor's field list, never taken from another tool's files.

#include <cstdint>
#include <string>
#include <vector>

namespace fontsheet::testing {

struct ForeignCharacter {
    std::uint32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int xoffset = 0, yoffset = 0, xadvance = 0;
    std::uint32_t page = 0;
    std::uint32_t chnl = 15;
};

struct ForeignKerning {
    std::uint32_t first = 0, second = 0;
    int amount = 0;
};

struct ForeignDescriptor {
    std::string face = "Foreign Face";
    int size = 16;
    int lineHeight = 18;
    int base = 14;
    int scaleW = 64;
    int scaleH = 64;
    int padding[4] = {0, 0, 0, 0};  // up, right, down, left
    int spacing[2] = {1, 1};
    int outline = 0;
    bool unicode = true;
    std::vector<std::string> pages;
    std::vector<ForeignCharacter> characters;
    std::vector<ForeignKerning> kernings;
};

enum class ForeignForm { text, xml, binary };

// The descriptor's bytes in `form`.
std::string foreignDescriptorBytes(const ForeignDescriptor& descriptor, ForeignForm form);

const char* foreignFormName(ForeignForm form);

}  // namespace fontsheet::testing
