#include "import/import_edits.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <new>
#include <optional>

#include "bmfont/bmfont_characters.hpp"
#include "bmfont/bmfont_reader.hpp"
#include "bmfont/bmfont_schema.hpp"
#include "export/sheet_store.hpp"
#include "files/whole_file.hpp"
#include "import/png_reader.hpp"
#include "maps/code_map_registry.hpp"
#include "metrics/width_table.hpp"

namespace fontsheet {
namespace {

// Far more than 65536 char lines take.
constexpr std::uintmax_t largestDescriptorBytes = std::uintmax_t{64} << 20;
constexpr std::int64_t largestWidthEntryValue = 255;
constexpr std::uint64_t largestMappedGlyph = 65535;
// The edited sheets are held whole, 4 bytes a pixel, as the sheet store holds
// the font's.
constexpr std::uint64_t largestImportPixelBytes = defaultSheetPixelLimit;

bool hasPngName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// The pixels as the PNG reader fills them, 4 bytes each.
std::span<std::uint8_t> pixelBytes(ImportEdits& edits) {
    return {reinterpret_cast<std::uint8_t*>(edits.pixels.data()), edits.pixels.size() * sizeof(RgbaPixel)};
}

bool allocatePixels(ImportEdits& edits, const DecodedImageInfo& sheets, std::string& failure) {
    const std::uint64_t bytes = std::uint64_t{sheets.width} * sheets.height * sizeof(RgbaPixel);
    if (bytes > largestImportPixelBytes) {
        failure = "sheets of " + std::to_string(sheets.width) + " by " + std::to_string(sheets.height) +
                  " pixels take more than the " + std::to_string(largestImportPixelBytes) +
                  " bytes of pixels an import holds";
        return false;
    }
    edits.width = sheets.width;
    edits.height = sheets.height;
    try {
        edits.pixels.assign(static_cast<std::size_t>(std::uint64_t{sheets.width} * sheets.height), RgbaPixel{});
    } catch (const std::bad_alloc&) {
        failure = "cannot allocate the memory for the pixels of " + std::to_string(sheets.width) + " by " +
                  std::to_string(sheets.height) + " pixels of sheets";
        return false;
    }
    return true;
}

}  // namespace

bool readDescriptorFile(const std::filesystem::path& path, std::string& text, std::string& failure) {
    const std::string name = path.string();
    std::uintmax_t size = 0;
    switch (readWholeFile(path, largestDescriptorBytes, text, size)) {
    case WholeFileOutcome::read:
        return true;
    case WholeFileOutcome::missing:
        failure = "cannot import " + name + ": no such file";
        break;
    case WholeFileOutcome::notRegular:
        failure = "cannot import " + name + ": not a regular file";
        break;
    case WholeFileOutcome::tooLarge:
        failure = "cannot import " + name + ": a descriptor of more than " + std::to_string(largestDescriptorBytes) +
                  " bytes";
        break;
    case WholeFileOutcome::unreadable:
        failure = "cannot read " + name;
        break;
    }
    return false;
}

namespace {

std::string lineOf(const std::string& name, std::uint32_t line) { return name + ":" + std::to_string(line) + ": "; }

// The value of a setting of the descriptor; empty when it has none.
std::string settingOf(const BmfontDescriptorFile& descriptor, std::string_view name) {
    for (const DescriptorSetting& setting : descriptor.settings)
        if (setting.name == name) return setting.value;
    return {};
}

bool isChannelField(std::string_view name) {
    return name == "alphaChnl" || name == "redChnl" || name == "greenChnl" || name == "blueChnl";
}

// The pages the descriptor means: by its geometry one a sheet, or one atlas
// page as tall as all the sheets stacked; by its channel fields, for grey
// sheets, alpha ink (the glyph in alpha, the colour channels one).
BmfontOptions pagingOf(const BmfontDescriptorFile& descriptor, const DecodedImageInfo& sheets) {
    BmfontOptions paging;
    paging.atlas = sheets.sheetCount > 1 && descriptor.pageFiles.size() == 1 && descriptor.scaleH == sheets.height;
    const std::string one = std::to_string(bmfontChannelOne);
    paging.alphaInk = bmfontAlphaInk(sheets, BmfontOptions{std::nullopt, false, true}) &&
                      settingOf(descriptor, "alphaChnl") == std::to_string(bmfontChannelGlyph) &&
                      settingOf(descriptor, "redChnl") == one && settingOf(descriptor, "greenChnl") == one &&
                      settingOf(descriptor, "blueChnl") == one;
    return paging;
}

// Alpha-ink pages hold the grey as alpha: the pixels become that grey,
// opaque. Their colour is no part of the glyph; a note tells how many
// pixels with ink were not white.
void readAlphaInk(const std::string& name, ImportEdits& edits) {
    std::uint64_t coloured = 0;
    for (RgbaPixel& pixel : edits.pixels) {
        const RgbaPixel white{255, 255, 255, pixel.alpha};
        if (pixel.alpha != 0 && pixel != white) ++coloured;
        pixel = RgbaPixel{pixel.alpha, pixel.alpha, pixel.alpha, 255};
    }
    edits.anyTranslucent = false;
    if (coloured > 0) {
        edits.notes.push_back(name + ": " + std::to_string(coloured) + (coloured == 1 ? " pixel" : " pixels") +
                              " of the alpha-ink pages with ink " + (coloured == 1 ? "is" : "are") +
                              " not white; only the alpha of a page's pixel is the glyph's grey, so " +
                              (coloured == 1 ? "its colour is" : "their colour is") + " ignored");
    }
}

bool checkGeometry(const BmfontDescriptorFile& descriptor, const std::string& name, const GlyphLayout& layout,
                   const DecodedImageInfo& sheets, const BmfontOptions& paging, ImportEdits& edits,
                   std::string& failure) {
    const std::string keeps =
        "; the import keeps the font's sheet geometry (format, sheet size, sheet count, cell grid)";
    struct Check {
        const char* field;
        std::uint32_t line;
        std::int64_t given;
        std::int64_t font;
        const char* meaning;
    };
    const Check checks[] = {
        {"size", descriptor.infoLine, descriptor.size, layout.cellHeight, "cells are"},
        {"lineHeight", descriptor.commonLine, descriptor.lineHeight, layout.cellHeight, "cells are"},
        {"base", descriptor.commonLine, descriptor.base, layout.cellHeight, "cells are"},
        {"scaleW", descriptor.commonLine, descriptor.scaleW, sheets.width, "sheets are"},
        {"scaleH", descriptor.commonLine, descriptor.scaleH, sheets.sheetHeight, "sheets are"},
        {"pages", descriptor.commonLine, static_cast<std::int64_t>(descriptor.pageFiles.size()), sheets.sheetCount,
         "glyph block has"},
    };
    const Check atlasChecks[] = {
        checks[0],
        checks[1],
        checks[2],
        checks[3],
        {"scaleH", descriptor.commonLine, descriptor.scaleH, sheets.height, "stacked sheets are"},
    };
    for (const Check& check : paging.atlas ? std::span<const Check>(atlasChecks) : std::span<const Check>(checks)) {
        if (check.given == check.font) continue;
        const bool count = std::string_view(check.field) == "pages";
        failure = lineOf(name, check.line) + check.field + "=" + std::to_string(check.given) + ": the font's " +
                  check.meaning + " " + std::to_string(check.font) + (count ? " sheets" : " pixels") +
                  (std::string_view(check.field) == "scaleW" ? " wide"
                   : count                                   ? ""
                                                             : " tall") +
                  keeps;
        return false;
    }
    for (const DescriptorSetting& setting : descriptor.settings) {
        if (setting.name == "unicode") continue;  // the export writes either; the codes are the same
        if (paging.alphaInk && isChannelField(setting.name)) continue;  // how the pages hold the grey
        const char* exported = bmfontExportedValue(setting.name);
        if (exported == nullptr || setting.value != exported) {
            edits.notes.push_back(lineOf(name, setting.line) + setting.name + "=" + setting.value +
                                  " has no place in the font; ignored");
        }
    }
    return true;
}

bool readPages(const BmfontDescriptorFile& descriptor, const std::filesystem::path& path, const std::string& name,
               const DecodedImageInfo& sheets, const BmfontOptions& paging, ImportEdits& edits, std::string& failure) {
    const std::uint32_t pageHeight = bmfontPageHeight(sheets, paging);
    const std::uint64_t pageBytes = std::uint64_t{sheets.width} * pageHeight * 4;
    for (std::uint32_t page = 0; page < descriptor.pageFiles.size(); ++page) {
        const std::optional<std::filesystem::path> pagePath = descriptorPagePath(path, descriptor.pageFiles[page]);
        if (!pagePath) {
            failure = lineOf(name, descriptor.pageLines[page]) + "file=\"" + descriptor.pageFiles[page] +
                      "\": expected a file name relative to the descriptor's folder, without '..'";
            return false;
        }
        PngPageFacts facts;
        const std::span<std::uint8_t> rgba =
            pixelBytes(edits).subspan(static_cast<std::size_t>(page * pageBytes), static_cast<std::size_t>(pageBytes));
        if (!readPngPage(*pagePath, shownDescriptorPageName(name, descriptor.pageFiles[page]), sheets.width, pageHeight, rgba,
                         facts, failure)) {
            failure = lineOf(name, descriptor.pageLines[page]) + failure;
            return false;
        }
        if (!facts.alphaChannel)
            edits.pagesWithoutAlpha.push_back({page * pageHeight, pageHeight,
                                               lineOf(name, descriptor.pageLines[page]) + "page " +
                                                   shownDescriptorPageName(name, descriptor.pageFiles[page])});
        edits.anyTranslucent = edits.anyTranslucent || facts.anyTranslucent;
    }
    if (paging.alphaInk) readAlphaInk(name, edits);
    return true;
}

struct GlyphClaim {
    std::uint32_t line = 0;
    std::uint32_t code = 0;
    std::int64_t leftOffset = 0;
    std::int64_t width = 0;
    bool changed = false;  // not the line the export writes for its code
};

std::string rectangleOf(const DescriptorCharacter& c) {
    return "x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) + " width=" + std::to_string(c.width) +
           " height=" + std::to_string(c.height);
}

// The glyph a changed line means: the one cell of its sheet that holds its
// rectangle, top and height those of the cell row.
bool cellOf(const DescriptorCharacter& line, const std::string& name, const GlyphLayout& layout,
            const DecodedImageInfo& sheets, const BmfontOptions& paging, std::uint32_t& glyph, std::int64_t& cellLeft,
            std::string& failure, bool* beyondLastGlyph = nullptr) {
    const std::string at =
        lineOf(name, line.line) + "char id=" + std::to_string(line.id) + " " + rectangleOf(line) + ": ";
    const std::uint32_t pageHeight = bmfontPageHeight(sheets, paging);
    if (line.x + line.width > sheets.width || line.y + line.height > pageHeight) {
        failure = at + "expected a rectangle inside its page of " + std::to_string(sheets.width) + " by " +
                  std::to_string(pageHeight) + " pixels";
        return false;
    }
    // On its own sheet: an atlas page holds them all, one below the other.
    DescriptorCharacter c = line;
    if (paging.atlas) {
        c.page = static_cast<std::uint32_t>(line.y / sheets.sheetHeight);
        c.y = line.y - std::int64_t{c.page} * sheets.sheetHeight;
        if (c.y + c.height > sheets.sheetHeight) {
            failure = at + "expected a rectangle inside one sheet of the atlas (" + std::to_string(sheets.sheetCount) +
                      " sheets of " + std::to_string(sheets.width) + " by " + std::to_string(sheets.sheetHeight) +
                      " pixels, stacked)";
            return false;
        }
    }
    const std::int64_t cellWidth = layout.cellWidth, cellHeight = layout.cellHeight;
    const std::string expected = "expected a rectangle inside one glyph cell (cells of " + std::to_string(cellWidth) +
                                 " by " + std::to_string(cellHeight) + " pixels, " +
                                 std::to_string(layout.glyphsPerRow) + " by " + std::to_string(layout.rowsPerSheet) +
                                 " on a page), as tall as the cell and at its top";
    if (cellWidth == 0 || cellHeight == 0 || c.y % cellHeight != 0 || c.height != cellHeight) {
        failure = at + expected;
        return false;
    }
    const std::int64_t column = c.x / cellWidth, row = c.y / cellHeight;
    if (column >= layout.glyphsPerRow || row >= layout.rowsPerSheet || c.x + c.width > (column + 1) * cellWidth) {
        failure = at + expected;
        return false;
    }
    const std::uint64_t perSheet = std::uint64_t{layout.glyphsPerRow} * layout.rowsPerSheet;
    const std::uint64_t index =
        c.page * perSheet + static_cast<std::uint64_t>(row) * layout.glyphsPerRow + static_cast<std::uint64_t>(column);
    if (index > layout.lastGlyph) {
        if (beyondLastGlyph != nullptr) *beyondLastGlyph = true;
        failure = at + "its cell holds glyph " + std::to_string(index) + ", beyond the font's last glyph " +
                  std::to_string(layout.lastGlyph);
        return false;
    }
    if (index > largestMappedGlyph) {
        failure = at + "its cell holds glyph " + std::to_string(index) + ", beyond glyph " +
                  std::to_string(largestMappedGlyph) + ", the last a character map can name";
        return false;
    }
    glyph = static_cast<std::uint32_t>(index);
    cellLeft = column * cellWidth;
    return true;
}

bool readCharacters(const BmfontDescriptorFile& descriptor, const std::string& name, const GlyphLayout& layout,
                    const DecodedImageInfo& sheets, const BmfontOptions& paging, ImportEdits& edits,
                    std::string& failure) {
    const DescriptorCharacters exported = descriptorCharactersOf(layout, sheets);
    std::vector<const PlacedCharacter*> exportedOf(characterCodeCount, nullptr);
    for (const PlacedCharacter& placed : exported.written) exportedOf[placed.code] = &placed;

    const CodeAnswers before = answersOf(codeMapRegistry);
    CodeAnswers after = before;
    for (const PlacedCharacter& placed : exported.written) after[placed.code] = noGlyph;

    std::map<std::uint32_t, GlyphClaim> claims;  // by glyph
    std::uint32_t ignoredMetrics = 0, firstIgnoredLine = 0;
    for (const DescriptorCharacter& c : descriptor.characters) {
        const PlacedCharacter* placed = exportedOf[c.id];
        const GlyphCell* cell = placed != nullptr ? &placed->cell : nullptr;
        const std::optional<BmfontCharacter> written =
            placed != nullptr ? std::optional(bmfontCharacterOf(*placed, sheets, paging)) : std::nullopt;
        const bool asExported = written && c.x == written->x && c.y == written->y && c.width == written->width &&
                                c.height == written->height && c.page == written->page && c.xoffset == 0 &&
                                c.yoffset == 0 && c.xadvance == c.width && c.chnl == 15;
        const bool lacked = before[c.id] == noGlyph || static_cast<std::uint32_t>(before[c.id]) > layout.lastGlyph;
        if (lacked && !asExported) {
            // A code the font lacks, drawn in a cell beyond its last glyph: a
            // new glyph. In a glyph's cell, it is one more code of that glyph.
            std::uint32_t glyph = 0;
            std::int64_t cellLeft = 0;
            std::string unused;
            bool beyondLastGlyph = false;
            if (!cellOf(c, name, layout, sheets, paging, glyph, cellLeft, unused, &beyondLastGlyph) &&
                beyondLastGlyph) {
                edits.newCodes.push_back(c.id);
                continue;
            }
        }
        GlyphClaim claim{c.line, c.id, 0, 0, !asExported};
        std::uint32_t glyph = 0;
        if (asExported) {
            glyph = static_cast<std::uint32_t>(cell->index);
            const std::optional<WidthEntry> entry = widthTable.entryAt(static_cast<std::uint16_t>(glyph));
            claim.leftOffset = entry ? entry->leftOffset : 0;
            claim.width = entry ? entry->width : 0;
        } else {
            std::int64_t cellLeft = 0;
            if (!cellOf(c, name, layout, sheets, paging, glyph, cellLeft, failure)) return false;
            claim.leftOffset = c.x - cellLeft;
            claim.width = c.width;
            const std::string at = lineOf(name, c.line) + "char id=" + std::to_string(c.id) + ": ";
            if (claim.leftOffset > largestWidthEntryValue || claim.width > largestWidthEntryValue) {
                failure = at + "a left offset of " + std::to_string(claim.leftOffset) + " and a width of " +
                          std::to_string(claim.width) + " in its cell; a width entry holds 0 to 255 for each";
                return false;
            }
            const std::optional<WidthEntry> entry = widthTable.entryAt(static_cast<std::uint16_t>(glyph));
            const bool same = entry && entry->leftOffset == claim.leftOffset && entry->width == claim.width;
            if (!entry) {
                failure = at + "glyph " + std::to_string(glyph) +
                          " has no width entry to hold its rectangle (the import does not grow the width table)";
                return false;
            }
            claim.changed = !same;
            if (c.xoffset != 0 || c.yoffset != 0 || c.xadvance != c.width || c.chnl != 15) {
                if (ignoredMetrics++ == 0) firstIgnoredLine = c.line;
            }
        }
        const auto [existing, added] = claims.emplace(glyph, claim);
        const GlyphClaim& other = existing->second;
        if (!added && (other.leftOffset != claim.leftOffset || other.width != claim.width)) {
            failure = lineOf(name, c.line) + "char id=" + std::to_string(c.id) + " gives glyph " +
                      std::to_string(glyph) + " a left offset of " + std::to_string(claim.leftOffset) +
                      " and a width of " + std::to_string(claim.width) + ", but char id=" + std::to_string(other.code) +
                      " on line " + std::to_string(other.line) + " gives it " + std::to_string(other.leftOffset) +
                      " and " + std::to_string(other.width) + " (a glyph has one width entry)";
            return false;
        }
        if (!added && claim.changed) existing->second = claim;
        after[c.id] = static_cast<std::int32_t>(glyph);
    }
    for (const auto& [glyph, claim] : claims) {
        if (claim.changed) {
            edits.widthChanges.push_back(WidthEntryChange{glyph, static_cast<std::uint8_t>(claim.leftOffset),
                                                          static_cast<std::uint8_t>(claim.width)});
        }
    }
    if (ignoredMetrics > 0) {
        edits.notes.push_back(name + ": " + std::to_string(ignoredMetrics) +
                              (ignoredMetrics == 1 ? " changed char line gives" : " changed char lines give") +
                              " xoffset, yoffset, xadvance or chnl other than 0, 0, its width and 15 (first on line " +
                              std::to_string(firstIgnoredLine) +
                              "); the font has no field for them (a glyph is drawn at its rectangle and advances by "
                              "its width), so they are ignored");
    }
    edits.mapsChanged = after != before;
    if (edits.mapsChanged) edits.answers = after;
    return true;
}

}  // namespace

bool readImportEdits(const std::filesystem::path& source, const GlyphLayout& layout, const DecodedImageInfo& sheets,
                     ImportEdits& edits, std::string& failure) {
    edits = ImportEdits{};
    const std::string name = source.string();
    if (!allocatePixels(edits, sheets, failure)) return false;
    if (hasPngName(source)) {
        PngPageFacts facts;
        if (!readPngPage(source, name, sheets.width, sheets.height, pixelBytes(edits), facts, failure)) {
            failure = "cannot import: " + failure + " (the stacked sheets: " + std::to_string(sheets.sheetCount) +
                      (sheets.sheetCount == 1 ? " sheet" : " sheets") + " of " + std::to_string(sheets.width) + " by " +
                      std::to_string(sheets.sheetHeight) + ")";
            return false;
        }
        edits.anyTranslucent = facts.anyTranslucent;
        if (!facts.alphaChannel) edits.pagesWithoutAlpha.push_back({0, sheets.height, name});
        return true;
    }
    std::string text;
    if (!readDescriptorFile(source, text, failure)) return false;
    if (!looksLikeBmfontDescriptor(text)) {
        failure = name + " is neither a bitmap-font descriptor nor a PNG";
        return false;
    }
    BmfontDescriptorFile descriptor;
    if (MaybeFailure parsed = parseBmfontDescriptor(text, name, descriptor, PageBounds::left)) {
        failure = parsed->message;
        return false;
    }
    text = std::string{};
    const BmfontOptions paging = pagingOf(descriptor, sheets);
    edits.descriptorBase = descriptor.base;
    return checkGeometry(descriptor, name, layout, sheets, paging, edits, failure) &&
           readPages(descriptor, source, name, sheets, paging, edits, failure) &&
           readCharacters(descriptor, name, layout, sheets, paging, edits, failure);
}

}  // namespace fontsheet
