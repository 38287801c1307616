#include "export/bmfont_export.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/diagnostics.hpp"
#include "export/bmfont_characters.hpp"
#include "export/bmfont_descriptor.hpp"
#include "common/replacement_file.hpp"

namespace fontsheet {
namespace {

// The descriptor holds names as UTF-8 on every system.
std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

std::string charactersCounted(std::uint32_t count) {
    return std::to_string(count) + (count == 1 ? " character" : " characters");
}

// Whether the rectangle lies on its page: readers refuse a whole descriptor
// for one character that reaches past its page's edge.
bool insidePage(const GlyphCell& cell, const DecodedImageInfo& info) {
    return cell.left >= 0 && cell.top >= 0 && cell.right <= static_cast<std::int64_t>(info.width) &&
           cell.bottom <= static_cast<std::int64_t>(info.sheetHeight);
}

BmfontDescriptor descriptorOf(const BmfontRequest& request, const DecodedImageInfo& info, const GlyphLayout& layout) {
    const std::filesystem::path& descriptor = request.path;
    BmfontDescriptor text;
    text.face = request.faceName;
    text.unicode = request.unicodeCodes;
    text.cellHeight = layout.cellHeight;
    text.pageWidth = info.width;
    text.pageHeight = info.sheetHeight;
    for (std::uint32_t page = 0; page < info.sheetCount; ++page)
        text.pageFiles.push_back(utf8Of(bmfontPagePath(descriptor, page).filename()));

    const CharacterPlacements placements = placeMappedCharacters(layout, info.sheetCount);
    std::uint32_t unplaced = placements.unplaced;
    std::uint32_t withoutWidthEntry = 0;
    for (const PlacedCharacter& placed : placements.placed) {
        const GlyphCell& cell = placed.cell;
        if (!insidePage(cell, info)) {
            ++unplaced;
            continue;
        }
        if (placed.withoutWidthEntry) ++withoutWidthEntry;
        text.characters.push_back(BmfontCharacter{placed.code, cell.left, cell.top, cell.right - cell.left,
                                                  cell.bottom - cell.top, static_cast<std::uint32_t>(cell.sheet)});
    }
    const std::string name = descriptor.string();
    if (unplaced > 0) {
        printDiagnostic(name + " leaves out " + charactersCounted(unplaced) +
                        (unplaced == 1 ? " whose rectangle is" : " whose rectangles are") + " not inside "
                        + (unplaced == 1 ? "its page" : "their pages"));
    }
    if (withoutWidthEntry > 0) {
        printDiagnostic(name + " gives " + charactersCounted(withoutWidthEntry) +
                        " width and advance 0: their glyphs have no width entry");
    }
    return text;
}

BmfontForm bmfontFormOf(const std::filesystem::path& descriptor) {
    std::string extension = descriptor.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xml" ? BmfontForm::xml : BmfontForm::text;
}

bool writeTextFile(const std::filesystem::path& target, const std::string& text, std::string& failure) {
    ReplacementFile file(target);
    if (!file.create()) {
        failure = file.failure();
        return false;
    }
    // A short write sets the stream's error, which the commit reports.
    std::fwrite(text.data(), 1, text.size(), file.file());
    if (!file.commit()) {
        failure = file.failure();
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path bmfontPagePath(const std::filesystem::path& descriptor, std::uint32_t page) {
    std::filesystem::path name = descriptor.stem();
    name += '_';
    name += std::to_string(page);
    name += ".png";
    return descriptor.parent_path() / name;
}

std::string bmfontPagesProblem(const std::filesystem::path& descriptor, const DecodedImageInfo& info) {
    const std::string name = descriptor.string();
    if (info.sheetCount > largestBmfontPageCount) {
        return "the glyph block has " + std::to_string(info.sheetCount) + " sheets, more than the " +
               std::to_string(largestBmfontPageCount) + " pages a bitmap font is written with; " + name +
               " not written";
    }
    const std::string stem = utf8Of(descriptor.stem());
    const BmfontForm form = bmfontFormOf(descriptor);
    if (form == BmfontForm::text && !isQuotable(stem)) {
        return "the pages of " + name +
               " would have names with a quote, '=' or control character, which a descriptor cannot hold";
    }
    if (form == BmfontForm::xml && !isXmlText(stem)) {
        return "the pages of " + name +
               " would have names with a control character or bytes that are not UTF-8, which XML cannot hold";
    }
    return {};
}

bool writeBmfont(const BmfontRequest& request, StreamedFiles& pages, const GlyphLayout& layout,
                 std::string& failure) {
    const std::filesystem::path& descriptor = request.path;
    const std::string name = descriptor.string();
    const DecodedImageInfo& info = pages.info;
    if (const std::string mismatch = sheetsLayoutMismatch(layout, info); !mismatch.empty()) {
        failure = mismatch + "; " + name + " not written";
        return false;
    }
    if (std::string problem = bmfontPagesProblem(descriptor, info); !problem.empty()) {
        failure = std::move(problem);
        return false;
    }
    const BmfontDescriptor text = descriptorOf(request, info, layout);
    if (text.characters.empty()) {
        failure = "no character the maps give lies inside its page, and readers refuse a descriptor without "
                  "characters; " + name + " not written";
        return false;
    }
    if (!pages.failure.empty()) {
        failure = pages.failure + "; " + name + " left as it was";
        return false;
    }
    if (!commitStreamedFiles(pages, failure) ||
        !writeTextFile(descriptor, bmfontDescriptorText(text, bmfontFormOf(descriptor)), failure)) {
        failure += "; " + name + " left as it was";
        return false;
    }
    return true;
}

}  // namespace fontsheet
