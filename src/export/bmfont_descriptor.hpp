#pragma once
// The text descriptor of a bitmap font: an info, a common, page, chars and
// char lines, fields as key=value, strings in double quotes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontsheet {

struct BmfontCharacter {
    std::uint32_t id;  // the font's own character code
    std::int32_t x, y, width, height;  // on its page, pixels
    std::uint32_t page;
};

struct BmfontDescriptor {
    std::string face;  // any text; see quotableText
    std::uint32_t cellHeight = 0;  // size, lineHeight and base
    std::uint32_t pageWidth = 0;
    std::uint32_t pageHeight = 0;
    std::vector<std::string> pageFiles;  // by page number; each must pass isQuotable
    std::vector<BmfontCharacter> characters;
};

// The format quotes strings without any escape, and its readers split a line
// at blanks outside quotes and at every '='. A string that holds a quote, an
// '=' or a control character cannot be read back as it was.
bool isQuotable(std::string_view text);
// `text` with every such character replaced by '_'.
std::string quotableText(std::string_view text);

// The whole descriptor, lines ended by "\n". Characters without ink of their
// own (width 0) advance by 0, as their rectangle is 0 pixels wide.
std::string bmfontDescriptorText(const BmfontDescriptor& descriptor);

}  // namespace fontsheet
