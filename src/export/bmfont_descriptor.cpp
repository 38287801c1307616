#include "export/bmfont_descriptor.hpp"

#include <algorithm>

namespace fontsheet {
namespace {

bool breaksQuoting(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '"' || c == '=' || byte < 0x20 || byte == 0x7f;
}

std::string quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out += '"';
    return out;
}

}  // namespace

bool isQuotable(std::string_view text) { return std::none_of(text.begin(), text.end(), breaksQuoting); }

std::string quotableText(std::string_view text) {
    std::string out(text);
    std::replace_if(out.begin(), out.end(), breaksQuoting, '_');
    return out;
}

std::string bmfontDescriptorText(const BmfontDescriptor& descriptor) {
    const std::string cellHeight = std::to_string(descriptor.cellHeight);
    // Codes are the font's own, not necessarily Unicode: unicode=0.
    std::string text = "info face=" + quoted(quotableText(descriptor.face)) + " size=" + cellHeight +
                       " bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=0 aa=1 padding=0,0,0,0"
                       " spacing=0,0\n";
    text += "common lineHeight=" + cellHeight + " base=" + cellHeight +
            " scaleW=" + std::to_string(descriptor.pageWidth) + " scaleH=" + std::to_string(descriptor.pageHeight) +
            " pages=" + std::to_string(descriptor.pageFiles.size()) + " packed=0\n";
    for (std::size_t page = 0; page < descriptor.pageFiles.size(); ++page) {
        text += "page id=" + std::to_string(page) + " file=" + quoted(descriptor.pageFiles[page]) + "\n";
    }
    text += "chars count=" + std::to_string(descriptor.characters.size()) + "\n";
    for (const BmfontCharacter& character : descriptor.characters) {
        text += "char id=" + std::to_string(character.id) + " x=" + std::to_string(character.x) +
                " y=" + std::to_string(character.y) + " width=" + std::to_string(character.width) +
                " height=" + std::to_string(character.height) + " xoffset=0 yoffset=0 xadvance=" +
                std::to_string(character.width) + " page=" + std::to_string(character.page) + " chnl=15\n";
    }
    return text;
}

}  // namespace fontsheet
