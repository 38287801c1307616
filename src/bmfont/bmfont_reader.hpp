#pragma once
// Reads a bitmap-font descriptor in any of its three forms: text lines, XML,
// or the binary form. It takes what the common generators write (fields in
// any order, fields it has no use for, kerning pairs, names without quotes
// where they hold no blank, no count on the chars line) and stays strict
// where a mistake would lose data: a malformed number or one out of its
// range, a repeated id, a page id without its page, a character's rectangle
// outside its page. Every message names the file and the line (the byte, in
// the binary form) and what was expected.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bmfont/bmfont_schema.hpp"
#include "common/failure.hpp"

namespace fontsheet {

enum class DescriptorForm { text, xml, binary };

struct DescriptorCharacter {
    std::uint32_t line = 0;  // in the descriptor, from 1 (binary: the record's byte offset)
    std::uint32_t id = 0;  // character code, 0 to 65535
    std::int64_t x = 0, y = 0, width = 0, height = 0;  // inside its page
    std::int64_t xoffset = 0, yoffset = 0, xadvance = 0;
    std::uint32_t page = 0;  // below the page count
    std::uint32_t chnl = 15;
};

// A known field the font has no place for, kept to be compared with what
// the export writes.
struct DescriptorSetting {
    std::string name;  // "bold", "padding", ...
    std::string value;  // as written, quotes removed
    std::uint32_t line = 0;
};

struct BmfontDescriptorFile {
    DescriptorForm form = DescriptorForm::text;
    std::string face;
    std::int64_t size = 0;  // the export writes the cell height
    std::uint32_t lineHeight = 0;
    std::uint32_t base = 0;  // the baseline, pixels below the top of a line
    std::uint32_t scaleW = 0;  // page width
    std::uint32_t scaleH = 0;  // page height
    std::array<std::uint32_t, 4> padding{};  // up, right, down, left
    std::array<std::uint32_t, 2> spacing{};  // across, down
    std::uint32_t infoLine = 0;
    std::uint32_t commonLine = 0;
    std::vector<std::string> pageFiles;  // by page id, as written (UTF-8)
    std::vector<std::uint32_t> pageLines;
    std::vector<DescriptorSetting> settings;  // known info and common fields besides the above
    std::vector<DescriptorCharacter> characters;  // in file order
    std::uint64_t kerningPairs = 0;  // read and not kept: the font has no kerning
    std::uint32_t unknownFields = 0;  // on info, common and page lines, ignored
    std::string firstUnknownField;  // the first of them, as "NAME:LINE: 'field'"
};

// Whether `bytes` open like a descriptor of some form (the binary form's
// magic, an XML element, or a first word of text), as opposed to some other
// kind of file, which holds bytes no descriptor holds.
bool looksLikeBmfontDescriptor(std::string_view bytes);

// How strict a reading is beyond the lines themselves.
enum class PageBounds {
    checked,  // a character's rectangle must lie inside the scaleW x scaleH page
    left,  // the caller compares the pages with what it knows first, and the rectangles then
};

// Parses `bytes` in whichever form they are; `fileName` only goes into
// messages. The failure ("NAME:LINE: what was expected") at the first fault.
MaybeFailure parseBmfontDescriptor(std::string_view bytes, const std::string& fileName,
                                   BmfontDescriptorFile& descriptor, PageBounds bounds = PageBounds::checked);

// "NAME:LINE: " for a line of `descriptor` (binary: "NAME: byte N: ").
std::string descriptorPlace(const BmfontDescriptorFile& descriptor, const std::string& fileName, std::uint32_t line);

// A page file named by the descriptor at `descriptor`, beside it or below
// its folder: a descriptor from elsewhere must not make a reader open other
// files. Nothing for an absolute name or one with "..".
std::optional<std::filesystem::path> descriptorPagePath(const std::filesystem::path& descriptor,
                                                        const std::string& file);

// A page as the descriptor names it, in the descriptor's folder as the user
// wrote that.
std::string shownDescriptorPageName(const std::string& descriptorName, const std::string& file);

}  // namespace fontsheet
