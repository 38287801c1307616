#pragma once
// The descriptor of a bitmap font, in either of the two forms its readers
// take: text lines (info, common, page, chars and char lines, fields as
// key=value, strings in double quotes) or XML (the same elements and
// attributes, pages and chars grouped in a <pages> and a <chars> element).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fontsheet {

struct BmfontCharacter {
    std::uint32_t id;  // the font's own character code
    std::int32_t x, y, width, height;  // on its page, pixels
    std::uint32_t page;
};

enum class BmfontForm { text, xml, binary };

// What each channel of the pages holds, as the descriptor's channel fields
// (alphaChnl, redChnl, greenChnl, blueChnl) say it: 0 the glyph, 4 one
// (full intensity).
struct BmfontChannels {
    std::uint8_t alpha = 0, red = 0, green = 0, blue = 0;
};
inline constexpr std::uint8_t bmfontChannelGlyph = 0;
inline constexpr std::uint8_t bmfontChannelOne = 4;

// How a bitmap font is written, beyond its descriptor's path.
struct BmfontOptions {
    // The descriptor's form; without one the descriptor's name decides (the
    // XML form for a name ending in .xml, in any case, else text).
    std::optional<BmfontForm> form;
    // One page for all the sheets, stacked top to bottom as in the sheets'
    // PNG, each character's rectangle moved down by the sheets above its own.
    bool atlas = false;
    // Grey pages as white ink whose alpha is the grey, as text engines draw
    // glyphs, rather than opaque grey (alphaChnl 0, the colour channels 4).
    bool alphaInk = false;
    // The baseline, rows below a cell's top (--baseline, or the one new
    // glyphs were placed on); without one, `base` is the cell's height.
    std::optional<std::uint32_t> baseline;
};

struct BmfontDescriptor {
    std::string face;  // any text; see quotableText and xmlText
    std::uint32_t cellHeight = 0;  // size, lineHeight and, unless `base` says otherwise, base
    std::optional<std::uint32_t> base;  // the baseline, in pixels below a cell's top
    std::uint32_t pageWidth = 0;
    std::uint32_t pageHeight = 0;
    bool unicode = false;  // whether the ids are Unicode code points
    std::vector<std::string> pageFiles;  // by page number; each must pass isQuotable or isXmlText
    std::vector<BmfontCharacter> characters;
    // Written in the common line when given; the binary form, whose common
    // record always holds them, writes 0 for each otherwise.
    std::optional<BmfontChannels> channels;
};

// The text form quotes strings without any escape, and its readers split a
// line at blanks outside quotes and at every '='. A string that holds a
// quote, an '=' or a control character cannot be read back as it was.
bool isQuotable(std::string_view text);
// `text` with every such character replaced by '_'.
std::string quotableText(std::string_view text);

// XML escapes the markup characters, but holds no control characters and
// only well-formed UTF-8.
bool isXmlText(std::string_view text);
// `text` with every control character and every byte outside well-formed
// UTF-8 replaced by '_'.
std::string xmlText(std::string_view text);

// Why the binary form cannot hold `descriptor`, whose other forms hold it:
// its size field takes 16 signed bits, its page numbers 8, and its page
// names must be of one length; empty when it can.
std::string bmfontBinaryProblem(const BmfontDescriptor& descriptor);

// The whole descriptor in `form`: lines ended by "\n", or the binary form's
// bytes (which must have no bmfontBinaryProblem), with the same fields and
// values. Characters without ink of their own (width 0) advance by 0, as
// their rectangle is 0 pixels wide.
std::string bmfontDescriptorText(const BmfontDescriptor& descriptor, BmfontForm form = BmfontForm::text);

}  // namespace fontsheet
