/*
 * Gathers the sheets, the glyph grid, the code maps and the findings into one JSON object and
 * splices it into an HTML template. The object is built and escaped in memory first, then joined
 * with the template, and the target is touched last, so a failure on the way costs no existing
 * page. One pass over the character codes serves both the list of code pairs and the codes shown
 * with each glyph.
 */
#include "layout/layout_page.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <string_view>

#include "bmfont/bmfont_characters.hpp"
#include "common/format_limits.hpp"
#include "files/text_file.hpp"
#include "glyphs/texture_format.hpp"
#include "layout/layout_picture.hpp"
#include "layout_page_html.hpp"
#include "metrics/glyph_locator.hpp"
#include "png/png_file.hpp"

namespace fontsheet {
namespace {

using nlohmann::json;

// Stands in the template where the data object goes; writeLayoutPage puts the data in its place.
constexpr std::string_view dataMarker = "@FONT_DATA@";

// Three bytes become four digits of 6 bits each, and a short last group is filled up with "=". The
// single byte 0x4D gives the group 0x4D0000, whose top digits are 19 and 16, so the text is
// "TQ==".
std::string base64Of(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = bytes.size() - at;
        // Bytes past the end count as 0, so the unused low bits of the last real digit are 0 and
        // nothing is read beyond the vector.
        const std::uint32_t group = std::uint32_t{bytes[at]} << 16 |
                                    (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) | (left > 2 ? bytes[at + 2] : 0);
        text += digits[group >> 18 & 63];
        text += digits[group >> 12 & 63];
        text += left > 1 ? digits[group >> 6 & 63] : '=';
        text += left > 2 ? digits[group & 63] : '=';
    }
    return text;
}

json layoutObject(const DecodedImageInfo& info) {
    const GlyphLayout& layout = info.grid.layout();
    return {{"format", textureFormatName(info.code)},
            {"lastGlyph", layout.lastGlyph},
            {"cellWidth", layout.cellWidth},
            {"cellHeight", layout.cellHeight},
            {"glyphsPerRow", layout.glyphsPerRow},
            {"rowsPerSheet", layout.rowsPerSheet},
            {"sheetWidth", info.width},
            {"sheetHeight", info.sheetHeight},
            {"sheetCount", info.sheetCount}};
}

// Every glyph with a cell on the sheets. Glyph indices beyond 65535 can be
// neither mapped nor given a width, so the list stops there.
json glyphList(const FontContents& font, const DecodedImageInfo& info, json& codePairs) {
    const SheetGrid& grid = info.grid;
    const std::uint64_t capacity = grid.cellsPerSheet() * info.sheetCount;
    // The font may claim more glyphs than its sheets have cells for. With a last glyph of 299, 100
    // cells a sheet and 2 sheets, capacity is 200 and the list ends at 199. A capacity of 0 is
    // handled apart, because 0 - 1 would wrap round to a huge number.
    const std::uint64_t lastListed =
        std::min<std::uint64_t>({grid.lastGlyph(), largestGlyphIndex, capacity == 0 ? 0 : capacity - 1});
    // Without cells this stays empty, and the loop over glyphs below then has nothing to do.
    std::vector<std::vector<std::uint16_t>> codesOf(grid.hasCells() ? lastListed + 1 : 0);
    codePairs = json::array();
    for (std::uint32_t code = 0; code < characterCodeCount; ++code) {
        const std::int32_t index = font.codeMapRegistry.findGlyphIndex(static_cast<std::uint16_t>(code));
        if (index < 0) continue;
        // The pair is kept even when the glyph gets no entry in the list below, so a code here may
        // name a glyph that the glyph list lacks.
        codePairs.push_back({code, index});
        if (static_cast<std::uint64_t>(index) < codesOf.size())
            codesOf[static_cast<std::size_t>(index)].push_back(static_cast<std::uint16_t>(code));
    }
    json glyphs = json::array();
    for (std::uint64_t index = 0; index < codesOf.size(); ++index) {
        LocatorGaps gaps;
        const GlyphCell cell = placeGlyph(static_cast<std::int32_t>(index), grid, font.widthTable, &gaps);
        // A glyph without a usable rectangle is left out, while one that merely lacks a width
        // entry stays, with a null width.
        if (gaps.noGrid || gaps.rectangleTooLarge) continue;
        // The cell's own left edge comes from the grid, because cell.left is the rectangle's edge,
        // already moved by the glyph's offset.
        const std::uint64_t cellLeft = grid.cellOf(index)->left;
        // The grid can reach past the sheet's pixels; a cell that starts at or beyond the right or
        // bottom edge has nothing to show.
        if (cellLeft >= info.width || std::uint64_t(cell.top) >= info.sheetHeight) continue;
        json width = nullptr;
        // Offset and width, as a pair. The offset can be negative, hence the signed subtraction: a
        // cell at 26 with a rectangle from 25 to 33 gives -1 and 8.
        if (!gaps.noWidthEntry) width = {cell.left - static_cast<std::int64_t>(cellLeft), cell.right - cell.left};
        glyphs.push_back({{"index", index},
                          {"sheet", cell.sheet},
                          {"column", cell.column},
                          {"row", cell.row},
                          {"width", width},
                          {"rectangle", {cell.left, cell.top, cell.right, cell.bottom}},
                          {"codes", codesOf[static_cast<std::size_t>(index)]}});
    }
    return glyphs;
}

json findingList(const LayoutFindings& found) {
    json list = json::array();
    for (const Finding& finding : found.findings) {
        json codes = json::array();
        // A range stays a pair of its two ends, so even 0 to 65535 costs two numbers on the page.
        for (const CodeRange& range : finding.codes) codes.push_back({range.first, range.last});
        list.push_back({{"severity", severityName(finding.severity)},
                        {"where", findingPlace(finding)},
                        {"text", finding.text},
                        {"glyphs", finding.glyphs},
                        {"codes", codes}});
    }
    return list;
}

// The page's data object, as the page holds it.
MaybeFailure layoutPageData(const PixelImage& sheets, const DecodedImageInfo& info, const FontContents& font,
                            const LayoutPageContent& content, std::string& safe) {
    // Tested before anything is encoded, so a huge sheet count costs no work.
    if (info.sheetCount > largestLayoutPageSheetCount) {
        return runFailure("the glyph block has " + std::to_string(info.sheetCount) + " sheets, more than the " +
                          std::to_string(largestLayoutPageSheetCount) + " a layout page shows");
    }
    try {
        json data;
        data["font"] = content.fontName;
        data["checked"] = content.checked;
        data["unicodeCodes"] = content.unicodeCodes;
        data["defaultZoom"] = defaultLayoutScale(info);
        data["layout"] = layoutObject(info);
        json sheetSources = json::array();
        std::vector<std::uint8_t> png;
        for (std::uint32_t sheet = 0; sheet < info.sheetCount; ++sheet) {
            // The sheets lie below one another in one image: with sheets 256 rows high, sheet 2
            // starts at row 512.
            if (MaybeFailure failure = encodePng(sheets, sheet * info.sheetHeight, info.sheetHeight, png))
                return failure;
            sheetSources.push_back("data:image/png;base64," + base64Of(png));
        }
        data["sheets"] = std::move(sheetSources);
        json codePairs;
        // glyphList fills codePairs as its second result, so the move on the next line has to come
        // after this call.
        data["glyphs"] = glyphList(font, info, codePairs);
        data["codes"] = std::move(codePairs);
        data["findings"] = findingList(content.findings);
        data["omittedWarnings"] = content.findings.omittedWarnings;
        data["omittedNotes"] = content.findings.omittedNotes;
        // Names from the command line need not be UTF-8; every character
        // beyond ASCII is escaped, and so is "<", so that nothing in the
        // data can end the script element that holds it.
        const std::string text = data.dump(-1, ' ', true, json::error_handler_t::replace);
        safe.clear();
        // A lower bound only, since each "<" grows to six characters.
        safe.reserve(text.size());
        // In JSON a "<" can stand only inside a string, where the escape means the same character,
        // so the parsed data does not change.
        for (const char c : text) {
            if (c == '<')
                safe += "\\u003c";
            else
                safe += c;
        }
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return runFailure("cannot allocate the memory for the page's data");
    }
}

}  // namespace

MaybeFailure writeLayoutPage(const std::filesystem::path& target, const PixelImage& sheets,
                             const DecodedImageInfo& info, const FontContents& font, const LayoutPageContent& content) {
    const std::string name = target.string();
    std::string data;
    // Nothing has been written at this point, which is why this message differs from the one after
    // writeTextFile.
    if (MaybeFailure failure = layoutPageData(sheets, info, font, content, data)) {
        failure->message += "; " + name + " not written";
        return failure;
    }
    const std::string_view page = layoutPageHtml;
    // Only the template is searched, so a font name that happens to contain the marker's text is
    // not mistaken for it.
    const std::size_t marker = page.find(dataMarker);
    std::string text;
    try {
        // Enough for all three pieces, as the marker itself drops out; the appends below need no
        // further memory.
        text.reserve(page.size() + data.size());
        text.append(page.substr(0, marker));
        text.append(data);
        text.append(page.substr(marker + dataMarker.size()));
    } catch (const std::bad_alloc&) {
        return runFailure("cannot allocate the memory for " + name);
    }
    if (MaybeFailure failure = writeTextFile(target, text)) {
        failure->message += "; " + name + " left as it was";
        return failure;
    }
    return std::nullopt;
}

}  // namespace fontsheet
