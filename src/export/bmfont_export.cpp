#include "export/bmfont_export.hpp"

#include <cstdio>

#include "common/diagnostics.hpp"
#include "export/bmfont_characters.hpp"
#include "export/bmfont_descriptor.hpp"
#include "export/png_file.hpp"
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

BmfontDescriptor descriptorOf(const std::filesystem::path& descriptor, const std::string& faceName,
                              const DecodedImageInfo& info, const GlyphLayout& layout) {
    BmfontDescriptor text;
    text.face = faceName;
    text.cellHeight = layout.cellHeight;
    text.pageWidth = info.width;
    text.pageHeight = info.sheetHeight;
    for (std::uint32_t page = 0; page < info.sheetCount; ++page)
        text.pageFiles.push_back(utf8Of(bmfontPagePath(descriptor, page).filename()));

    const CharacterPlacements placements = placeMappedCharacters(layout, info.sheetCount);
    for (const PlacedCharacter& placed : placements.placed) {
        const GlyphCell& cell = placed.cell;
        text.characters.push_back(BmfontCharacter{placed.code, cell.left, cell.top, cell.right - cell.left,
                                                  cell.bottom - cell.top, static_cast<std::uint32_t>(cell.sheet)});
    }
    const std::string name = descriptor.string();
    if (placements.unplaced > 0) {
        printDiagnostic(name + " leaves out " + charactersCounted(placements.unplaced) +
                        " whose glyph has no place on the sheets (beyond 2147483647 pixels)");
    }
    if (placements.withoutWidthEntry > 0) {
        printDiagnostic(name + " gives " + charactersCounted(placements.withoutWidthEntry) +
                        " width and advance 0: their glyphs have no width entry");
    }
    return text;
}

MaybeFailure writeTextFile(const std::filesystem::path& target, const std::string& text) {
    ReplacementFile file(target);
    if (MaybeFailure failure = file.create()) return failure;
    // A short write sets the stream's error, which the commit reports.
    std::fwrite(text.data(), 1, text.size(), file.file());
    return file.commit();
}

}  // namespace

std::filesystem::path bmfontPagePath(const std::filesystem::path& descriptor, std::uint32_t page) {
    std::filesystem::path name = descriptor.stem();
    name += '_';
    name += std::to_string(page);
    name += ".png";
    return descriptor.parent_path() / name;
}

MaybeFailure writeBmfont(const std::filesystem::path& descriptor, const std::string& faceName, const PixelImage& sheets,
                         const DecodedImageInfo& info, const GlyphLayout& layout) {
    const std::string name = descriptor.string();
    if (const std::string mismatch = sheetsLayoutMismatch(layout, info); !mismatch.empty()) {
        return runFailure(mismatch + "; " + name + " not written");
    }
    if (info.sheetCount > largestBmfontPageCount) {
        return runFailure("the glyph block has " + std::to_string(info.sheetCount) + " sheets, more than the " +
                          std::to_string(largestBmfontPageCount) + " pages a bitmap font is written with; " + name +
                          " not written");
    }
    if (!isQuotable(utf8Of(descriptor.stem()))) {
        return runFailure("the pages of " + name +
                          " would have names with a quote, '=' or control character, which a descriptor cannot hold");
    }
    const BmfontDescriptor text = descriptorOf(descriptor, faceName, info, layout);
    for (std::uint32_t page = 0; page < info.sheetCount; ++page) {
        const std::filesystem::path pagePath = bmfontPagePath(descriptor, page);
        if (MaybeFailure failure = writePngFile(pagePath, sheets, page * info.sheetHeight, info.sheetHeight)) {
            failure->message += "; " + name + " left as it was";
            return failure;
        }
    }
    if (MaybeFailure failure = writeTextFile(descriptor, bmfontDescriptorText(text))) {
        failure->message += "; " + name + " left as it was";
        return failure;
    }
    return std::nullopt;
}

}  // namespace fontsheet
