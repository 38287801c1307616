/*
 * Turns an edited PNG of the stacked sheets, or a bitmap-font descriptor with its page PNGs, into
 * the changes an import makes to a font: pixel sources, code map answers, width entries and notes.
 * readImportEdits chooses by file extension; for a descriptor it first decides the paging, then
 * checks the geometry, the page headers and the char lines under that paging, and the first
 * failure ends the import. Pixels are not read at that stage. EditedRows later opens the listed
 * PNGs again, in order, and hands out their rows as one continuous image through read calls closed
 * by finish.
 */
#include "import/import_edits.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <new>
#include <optional>

#include "bmfont/bmfont_characters.hpp"
#include "bmfont/bmfont_reader.hpp"
#include "bmfont/bmfont_schema.hpp"
#include "files/whole_file.hpp"
#include "maps/code_map_registry.hpp"
#include "metrics/width_table.hpp"
#include "png/png_reader.hpp"

namespace fontsheet {
namespace {

// Far more than 65536 char lines take.
constexpr std::uintmax_t largestDescriptorBytes = std::uintmax_t{64} << 20;
// Offsets and widths are compared with this as 64-bit numbers before they are narrowed to the
// std::uint8_t fields of a WidthEntryChange; without that test 256 would be stored as 0.
constexpr std::int64_t largestWidthEntryValue = 255;
// Glyph numbers are cast to std::uint16_t for the width table lookup, so a larger one would wrap
// round to another glyph's entry.
constexpr std::uint64_t largestMappedGlyph = 65535;

bool hasPngName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be. "FONT.PNG" and "font.png" are thus taken alike.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

}  // namespace

// Gives nothing on success, with the file's content in `text`; a failure already carries the whole
// message, so callers can return it as it is.
MaybeFailure readDescriptorFile(const std::filesystem::path& path, std::string& text) {
    const std::string name = path.string();
    std::uintmax_t size = 0;
    switch (readWholeFile(path, largestDescriptorBytes, text, size)) {
    case WholeFileOutcome::read:
        return std::nullopt;
    case WholeFileOutcome::missing:
        return runFailure("cannot import " + name + ": no such file");
    case WholeFileOutcome::notRegular:
        return runFailure("cannot import " + name + ": not a regular file");
    case WholeFileOutcome::tooLarge:
        return runFailure("cannot import " + name + ": a descriptor of more than " +
                          std::to_string(largestDescriptorBytes) + " bytes");
    case WholeFileOutcome::unreadable:
        return runFailure("cannot read " + name);
    }
    // Reached when the outcome matches none of the cases above, so that the function returns a
    // failure on that path too.
    return runFailure("cannot read " + name);
}

namespace {

std::string lineOf(const std::string& name, std::uint32_t line) { return name + ":" + std::to_string(line) + ": "; }

// A face as a message shows it: a long one cut after 64 bytes (where a
// character starts), so that a huge field does not become a huge message.
std::string shownFace(const std::string& face) {
    constexpr std::size_t shownBytes = 64;
    if (face.size() <= shownBytes) return face;
    // The byte at `cut` is the first one dropped. If it is a UTF-8 continuation byte (10xxxxxx),
    // the cut moves back to the start of that character: a two-byte character at bytes 63 and 64
    // gives a cut at 63, and the character is left out whole.
    std::size_t cut = shownBytes;
    while (cut > 0 && (static_cast<unsigned char>(face[cut]) & 0xc0) == 0x80) --cut;
    return face.substr(0, cut) + "...";
}

// The value of a setting of the descriptor; empty when it has none.
std::string settingOf(const BmfontDescriptorFile& descriptor, std::string_view name) {
    // The first setting of that name wins when the descriptor repeats it. An absent setting and
    // one with an empty value give the same answer.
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
    // With three sheets of 256 rows, a single page with scaleH=768 is an atlas. A single page with
    // scaleH=256 is not, and checkGeometry then refuses it for having one page instead of three. A
    // font of one sheet is not treated as an atlas, since its page and its sheet are the same.
    paging.atlas = sheets.sheetCount > 1 && descriptor.pageFiles.size() == 1 && descriptor.scaleH == sheets.height;
    const std::string one = std::to_string(bmfontChannelOne);
    BmfontOptions asAlphaInk;
    asAlphaInk.alphaInk = true;
    // bmfontAlphaInk is asked first whether alpha ink applies to these sheets, and then the four
    // channel settings must match as text. A missing channel field reads as an empty string,
    // matches no number, and so leaves alpha ink off.
    paging.alphaInk = bmfontAlphaInk(sheets, asAlphaInk) &&
                      settingOf(descriptor, "alphaChnl") == std::to_string(bmfontChannelGlyph) &&
                      settingOf(descriptor, "redChnl") == one && settingOf(descriptor, "greenChnl") == one &&
                      settingOf(descriptor, "blueChnl") == one;
    return paging;
}

// Compares the descriptor's sizes with the font's and fails at the first difference. Notes are
// added to `edits` only once the geometry has passed, and they do not stop the import.
MaybeFailure checkGeometry(const BmfontDescriptorFile& descriptor, const std::string& name, const GlyphLayout& layout,
                           const DecodedImageInfo& sheets, const BmfontOptions& paging, const std::string& fontFace,
                           ImportEdits& edits) {
    const std::string keeps =
        "; the import keeps the font's sheet geometry (format, sheet size, sheet count, cell grid)";
    struct Check {
        const char* field;
        std::uint32_t line;
        std::int64_t given;
        std::int64_t font;
        const char* meaning;
    };
    // The rows are tried in this order, so a descriptor with several differences is refused for
    // the first one listed here.
    const Check checks[] = {
        {"size", descriptor.infoLine, descriptor.size, layout.cellHeight, "cells are"},
        {"lineHeight", descriptor.commonLine, descriptor.lineHeight, layout.cellHeight, "cells are"},
        {"base", descriptor.commonLine, descriptor.base, layout.cellHeight, "cells are"},
        {"scaleW", descriptor.commonLine, descriptor.scaleW, sheets.width, "sheets are"},
        {"scaleH", descriptor.commonLine, descriptor.scaleH, sheets.sheetHeight, "sheets are"},
        {"pages", descriptor.commonLine, static_cast<std::int64_t>(descriptor.pageFiles.size()), sheets.sheetCount,
         "glyph block has"},
    };
    // The number of pages is left out, because pagingOf has already required exactly one page,
    // which would not equal the sheet count. Here scaleH is measured against the stacked height
    // instead of one sheet's.
    const Check atlasChecks[] = {
        checks[0],
        checks[1],
        checks[2],
        checks[3],
        {"scaleH", descriptor.commonLine, descriptor.scaleH, sheets.height, "stacked sheets are"},
    };
    // A descriptor exported from another font is told once: in the refusal
    // of its geometry, or in a note when the geometry is this font's.
    const bool anotherFace = descriptor.face != fontFace;
    const std::string anotherFont = "the descriptor was exported from another font (face=\"" +
                                    shownFace(descriptor.face) + "\"; this font's is \"" + shownFace(fontFace) + "\")";
    for (const Check& check : paging.atlas ? std::span<const Check>(atlasChecks) : std::span<const Check>(checks)) {
        if (check.given == check.font) continue;
        // A baseline inside the cell is the export's (--baseline), not geometry.
        if (std::string_view(check.field) == "base" && check.given >= 0 && check.given <= check.font) continue;
        // Chooses the unit of the message: "pages=2: the font's glyph block has 3 sheets", but
        // "scaleW=512: the font's sheets are 256 pixels wide".
        const bool count = std::string_view(check.field) == "pages";
        return runFailure(lineOf(name, check.line) + check.field + "=" + std::to_string(check.given) + ": the font's " +
                          check.meaning + " " + std::to_string(check.font) + (count ? " sheets" : " pixels") +
                          (std::string_view(check.field) == "scaleW" ? " wide"
                           : count                                   ? ""
                                                                     : " tall") +
                          keeps + (anotherFace ? "; " + anotherFont : std::string{}));
    }
    if (anotherFace) {
        edits.notes.push_back(lineOf(name, descriptor.infoLine) + anotherFont +
                              "; its sheet geometry is this font's, so its pages and char lines are imported");
    }
    for (const DescriptorSetting& setting : descriptor.settings) {
        if (setting.name == "unicode") continue;  // the export writes either; the codes are the same
        if (paging.alphaInk && isChannelField(setting.name)) continue;  // how the pages hold the grey
        // Two cases lead to a note: bmfontExportedValue has no value for the name, or the
        // descriptor gives a different one. A setting left at its exported value stays silent, so
        // an unedited export does not fill the notes.
        const char* exported = bmfontExportedValue(setting.name);
        if (exported == nullptr || setting.value != exported) {
            edits.notes.push_back(lineOf(name, setting.line) + setting.name + "=" + setting.value +
                                  " has no place in the font; ignored");
        }
    }
    return std::nullopt;
}

// Checks the PNG's header (a file, a PNG, of the size wanted) before anything
// is written; its pixels are read as the new font is written.
MaybeFailure openEditedPng(EditedPng& png, std::uint32_t width, std::uint32_t height) {
    // The reader lives for this call alone; EditedRows::read opens the PNG again for its pixels.
    // What is kept is whether the file has an alpha channel.
    PngReader reader;
    if (MaybeFailure opened = reader.open(png.path, png.name, width, height))
        return runFailure(png.context + opened->message + png.after);
    png.withoutAlphaChannel = !reader.hasAlphaChannel();
    return std::nullopt;
}

// Pages are added in the descriptor's order, which is also the order EditedRows reads them in, so
// the order of the page entries decides which rows of the sheets a PNG supplies.
MaybeFailure readPages(const BmfontDescriptorFile& descriptor, const std::filesystem::path& path,
                       const std::string& name, const DecodedImageInfo& sheets, const BmfontOptions& paging,
                       ImportEdits& edits) {
    // One height serves all pages, which lets EditedRows tell where a PNG ends from rowsPerPng
    // alone.
    const std::uint32_t pageHeight = bmfontPageHeight(sheets, paging);
    for (std::uint32_t page = 0; page < descriptor.pageFiles.size(); ++page) {
        const std::optional<std::filesystem::path> pagePath = descriptorPagePath(path, descriptor.pageFiles[page]);
        if (!pagePath) {
            return runFailure(lineOf(name, descriptor.pageLines[page]) + "file=\"" + descriptor.pageFiles[page] +
                              "\": expected a file name relative to the descriptor's folder, without '..'");
        }
        const std::string shown = "page " + shownDescriptorPageName(name, descriptor.pageFiles[page]);
        EditedPng png{*pagePath,
                      shown,
                      lineOf(name, descriptor.pageLines[page]),
                      "",
                      lineOf(name, descriptor.pageLines[page]) + shown,
                      false};
        if (MaybeFailure failure = openEditedPng(png, sheets.width, pageHeight)) return failure;
        edits.pngs.push_back(std::move(png));
    }
    edits.rowsPerPng = pageHeight;
    edits.alphaInk = paging.alphaInk;
    edits.descriptorName = name;
    return std::nullopt;
}

// The width entry that a char line asks for its glyph. The line and the code are kept to name the
// earlier claimant when two lines of one glyph disagree.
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
struct GlyphCellPlace {
    std::uint32_t glyph = 0;
    std::int64_t cellLeft = 0;  // on the page, pixels
};

// Finds the cell by narrowing: inside the page, inside one sheet, aligned to a cell row, then
// inside one cell of the grid. `beyondLastGlyph` is set in just one of the failures, where the
// rectangle fits a cell but that cell lies after the font's last glyph, so a caller can tell a
// possible new glyph from a misplaced rectangle.
Expected<GlyphCellPlace> cellOf(const DescriptorCharacter& line, const std::string& name, const GlyphLayout& layout,
                                const DecodedImageInfo& sheets, const BmfontOptions& paging,
                                bool* beyondLastGlyph = nullptr) {
    const std::string at =
        lineOf(name, line.line) + "char id=" + std::to_string(line.id) + " " + rectangleOf(line) + ": ";
    const std::uint32_t pageHeight = bmfontPageHeight(sheets, paging);
    if (line.x + line.width > sheets.width || line.y + line.height > pageHeight) {
        return runFailure(at + "expected a rectangle inside its page of " + std::to_string(sheets.width) + " by " +
                          std::to_string(pageHeight) + " pixels");
    }
    // On its own sheet: an atlas page holds them all, one below the other.
    DescriptorCharacter c = line;
    if (paging.atlas) {
        // With sheets of 256 rows, y=272 on the atlas becomes sheet 1, y=16. The test below then
        // refuses a rectangle that runs from one sheet into the next, which is still inside the
        // page.
        c.page = static_cast<std::uint32_t>(line.y / sheets.sheetHeight);
        c.y = line.y - std::int64_t{c.page} * sheets.sheetHeight;
        if (c.y + c.height > sheets.sheetHeight) {
            return runFailure(at + "expected a rectangle inside one sheet of the atlas (" +
                              std::to_string(sheets.sheetCount) + " sheets of " + std::to_string(sheets.width) +
                              " by " + std::to_string(sheets.sheetHeight) + " pixels, stacked)");
        }
    }
    const std::int64_t cellWidth = layout.cellWidth, cellHeight = layout.cellHeight;
    const std::string expected = "expected a rectangle inside one glyph cell (cells of " + std::to_string(cellWidth) +
                                 " by " + std::to_string(cellHeight) + " pixels, " +
                                 std::to_string(layout.glyphsPerRow) + " by " + std::to_string(layout.rowsPerSheet) +
                                 " on a page), as tall as the cell and at its top";
    // The zero tests stand first because the remainder by a cell height of zero would be
    // undefined.
    if (cellWidth == 0 || cellHeight == 0 || c.y % cellHeight != 0 || c.height != cellHeight) {
        return runFailure(at + expected);
    }
    // The cell is looked up by the rectangle's top left pixel, and the right edge is tested
    // separately. In a cell from 16 to 32, x=20 with width=12 ends at 32 and fits; width=13 ends
    // at 33 and is refused.
    const std::optional<std::uint64_t> under =
        sheets.grid.glyphAt(c.page, static_cast<std::uint64_t>(c.x), static_cast<std::uint64_t>(c.y));
    const std::optional<GridCell> cell = under ? sheets.grid.cellOf(*under) : std::nullopt;
    if (!cell || static_cast<std::uint64_t>(c.x + c.width) > cell->right) return runFailure(at + expected);
    const std::uint64_t index = *under;
    // Tested before the map limit, so a cell beyond both is reported, and flagged, as beyond the
    // last glyph.
    if (index > layout.lastGlyph) {
        if (beyondLastGlyph != nullptr) *beyondLastGlyph = true;
        return runFailure(at + "its cell holds glyph " + std::to_string(index) + ", beyond the font's last glyph " +
                          std::to_string(layout.lastGlyph));
    }
    if (index > largestMappedGlyph) {
        return runFailure(at + "its cell holds glyph " + std::to_string(index) + ", beyond glyph " +
                          std::to_string(largestMappedGlyph) + ", the last a character map can name");
    }
    return GlyphCellPlace{static_cast<std::uint32_t>(index), static_cast<std::int64_t>(cell->left)};
}

// The char fields the font has no place for (a glyph is drawn at its
// rectangle and advances by its width), gathered over the lines that give
// them other values than the export writes.
class IgnoredFields {
public:
    // A line counts once however many of its fields differ, while given_ gathers the fields over
    // the lines taken so far. xadvance is compared with the width on the same line, so a glyph
    // made wider together with its advance is not noted.
    void take(const DescriptorCharacter& c) {
        const bool differs[] = {c.xoffset != 0, c.yoffset != 0, c.xadvance != c.width, c.chnl != 15};
        bool any = false;
        for (std::size_t field = 0; field < fieldCount; ++field) {
            given_[field] = given_[field] || differs[field];
            any = any || differs[field];
        }
        if (!any) return;
        if (lines_++ == 0) firstLine_ = c.line;
    }

    // "NAME: 1 changed char line gives xadvance other than its width (first
    // on line 14); ...", naming only the fields some line gave; nothing when
    // none did.
    std::optional<std::string> note(const std::string& name) const {
        if (lines_ == 0) return std::nullopt;
        std::vector<std::size_t> named;
        for (std::size_t field = 0; field < fieldCount; ++field) {
            if (given_[field]) named.push_back(field);
        }
        std::string fields, values;
        for (std::size_t i = 0; i < named.size(); ++i) {
            // The last name is joined by a word, the earlier ones by commas: "xoffset, yoffset or
            // chnl other than 0, 0 and 15". Requiring i > 0 keeps a lone field free of any joiner.
            const bool last = i > 0 && i + 1 == named.size();
            fields += (i == 0 ? "" : last ? " or " : ", ") + std::string(fieldNames[named[i]]);
            values += (i == 0 ? "" : last ? " and " : ", ") + std::string(exportedValues[named[i]]);
        }
        const bool one = named.size() == 1;
        return name + ": " + std::to_string(lines_) +
               (lines_ == 1 ? " changed char line gives " : " changed char lines give ") + fields + " other than " +
               values + " (first on line " + std::to_string(firstLine_) + "); the font has no field for " +
               (one ? "it" : "them") + " (a glyph is drawn at its rectangle and advances by its width), so " +
               (one ? "it is" : "they are") + " ignored";
    }

private:
    static constexpr std::size_t fieldCount = 4;
    static constexpr const char* fieldNames[fieldCount] = {"xoffset", "yoffset", "xadvance", "chnl"};
    static constexpr const char* exportedValues[fieldCount] = {"0", "0", "its width", "15"};
    bool given_[fieldCount] = {};
    std::uint32_t lines_ = 0;
    std::uint32_t firstLine_ = 0;
};

// Compares each char line with the one the export would write for that code, and collects new map
// answers, width changes and codes that need a new glyph. A line equal to the export keeps its
// glyph; another is placed by its rectangle through cellOf.
MaybeFailure readCharacters(const BmfontDescriptorFile& descriptor, const std::string& name, const FontContents& font,
                            const DecodedImageInfo& sheets, const BmfontOptions& paging, ImportEdits& edits) {
    const GlyphLayout& layout = sheets.grid.layout();
    const WidthTable& widthTable = font.widthTable;
    const DescriptorCharacters exported = descriptorCharactersOf(font, sheets);
    // Looked up by character code, with null for codes the export writes no line for. The pointers
    // lead into `exported.written`, which must stay unmodified while they are in use.
    std::vector<const PlacedCharacter*> exportedOf(characterCodeCount, nullptr);
    for (const PlacedCharacter& placed : exported.written) exportedOf[placed.code] = &placed;

    const CodeAnswers before = answersOf(font.codeMapRegistry);
    // Starts from the font's present answers and then clears the codes the export writes, so
    // deleting a char line removes that code from the maps. Codes the export leaves out keep their
    // answers, since their absence from the descriptor says nothing about an edit.
    CodeAnswers after = before;
    for (const PlacedCharacter& placed : exported.written) after[placed.code] = noGlyph;

    std::map<std::uint32_t, GlyphClaim> claims;  // by glyph
    IgnoredFields ignored;
    for (const DescriptorCharacter& c : descriptor.characters) {
        const PlacedCharacter* placed = exportedOf[c.id];
        const GlyphCell* cell = placed != nullptr ? &placed->cell : nullptr;
        const std::optional<BmfontCharacter> written =
            placed != nullptr ? std::optional(bmfontCharacterOf(*placed, sheets, paging)) : std::nullopt;
        // A line keeps its glyph while its rectangle is the one the export
        // wrote, whatever the fields the font has no place for say: the
        // rectangle of a width entry that leaves its cell may start another.
        const bool asExported = written && c.x == written->x && c.y == written->y && c.width == written->width &&
                                c.height == written->height && c.page == written->page;
        // An answer beyond the last glyph counts as lacking too, because no cell of the font
        // stands behind it.
        const bool lacked = before[c.id] == noGlyph || static_cast<std::uint32_t>(before[c.id]) > layout.lastGlyph;
        if (lacked && !asExported) {
            // A code the font lacks, drawn in a cell beyond its last glyph: a
            // new glyph. In a glyph's cell, it is one more code of that glyph.
            bool beyondLastGlyph = false;
            // The failure of this call is dropped on purpose: it only asks whether the cell lies
            // beyond the last glyph. With another failure the line goes on to the second cellOf
            // call below, which reports it; with success the code is mapped to that existing
            // glyph.
            if (!cellOf(c, name, layout, sheets, paging, &beyondLastGlyph) && beyondLastGlyph) {
                edits.newCodes.push_back(c.id);
                continue;
            }
        }
        // Comes after the new codes have been set aside, so their offsets and advances are not
        // counted as ignored.
        ignored.take(c);
        GlyphClaim claim{c.line, c.id, 0, 0, !asExported};
        std::uint32_t glyph = 0;
        if (asExported) {
            glyph = static_cast<std::uint32_t>(cell->index);
            // The claim takes the table's own numbers, not the rectangle's, since the exported
            // rectangle of an entry that leaves its cell need not show them. A glyph without an
            // entry claims 0 and 0.
            const std::optional<WidthEntry> entry = widthTable.entryAt(static_cast<std::uint16_t>(glyph));
            claim.leftOffset = entry ? entry->leftOffset : 0;
            claim.width = entry ? entry->width : 0;
        } else {
            const Expected<GlyphCellPlace> place = cellOf(c, name, layout, sheets, paging);
            if (!place) return place.failure();
            glyph = place->glyph;
            // For a cell starting at 32, a line with x=35 and width=9 asks for a left offset of 3
            // and a width of 9.
            claim.leftOffset = c.x - place->cellLeft;
            claim.width = c.width;
            const std::string at = lineOf(name, c.line) + "char id=" + std::to_string(c.id) + ": ";
            if (claim.leftOffset > largestWidthEntryValue || claim.width > largestWidthEntryValue) {
                return runFailure(at + "a left offset of " + std::to_string(claim.leftOffset) + " and a width of " +
                                  std::to_string(claim.width) + " in its cell; a width entry holds 0 to 255 for each");
            }
            const std::optional<WidthEntry> entry = widthTable.entryAt(static_cast<std::uint16_t>(glyph));
            const bool same = entry && entry->leftOffset == claim.leftOffset && entry->width == claim.width;
            if (!entry) {
                return runFailure(
                    at + "glyph " + std::to_string(glyph) +
                    " has no width entry to hold its rectangle (the import does not grow the width table)");
            }
            // From here on the flag means that the width entry must change. A code moved to
            // another glyph with that glyph's present rectangle changes the maps but not the width
            // table.
            claim.changed = !same;
        }
        // The first line of a glyph sets its claim and later ones must agree. When two codes share
        // a glyph, editing the rectangle on just one of their lines is therefore refused; both
        // need the same edit.
        const auto [existing, added] = claims.emplace(glyph, claim);
        const GlyphClaim& other = existing->second;
        if (!added && (other.leftOffset != claim.leftOffset || other.width != claim.width)) {
            return runFailure(lineOf(name, c.line) + "char id=" + std::to_string(c.id) + " gives glyph " +
                              std::to_string(glyph) + " a left offset of " + std::to_string(claim.leftOffset) +
                              " and a width of " + std::to_string(claim.width) +
                              ", but char id=" + std::to_string(other.code) + " on line " + std::to_string(other.line) +
                              " gives it " + std::to_string(other.leftOffset) + " and " + std::to_string(other.width) +
                              " (a glyph has one width entry)");
        }
        if (!added && claim.changed) existing->second = claim;
        after[c.id] = static_cast<std::int32_t>(glyph);
    }
    // The map is ordered by glyph, so the changes come out in ascending glyph order with one for
    // each changed glyph. The narrowing keeps the values, since changed claims have passed the 255
    // test.
    for (const auto& [glyph, claim] : claims) {
        if (claim.changed) {
            edits.widthChanges.push_back(WidthEntryChange{glyph, static_cast<std::uint8_t>(claim.leftOffset),
                                                          static_cast<std::uint8_t>(claim.width)});
        }
    }
    if (std::optional<std::string> note = ignored.note(name)) edits.notes.push_back(std::move(*note));
    // The answers are handed over only when they differ from the font's, so mapsChanged must be
    // looked at before `answers` is used.
    edits.mapsChanged = after != before;
    if (edits.mapsChanged) edits.answers = after;
    return std::nullopt;
}

}  // namespace

EditedRows::EditedRows(const ImportEdits& edits) : edits_(edits), pngTranslucent_(edits.pngs.size(), false) {}
// Defined here because destroying the std::unique_ptr needs the full PngReader type, which this
// file includes.
EditedRows::~EditedRows() = default;

MaybeFailure EditedRows::told(const Failure& failure) const {
    return runFailure(png().context + failure.message + png().after);
}

// Fills `pixels` with the next rowCount rows, going on where the last call stopped and crossing
// from one PNG to the next as needed. `pixels` must hold at least rowCount times the image width.
MaybeFailure EditedRows::read(std::span<RgbaPixel> pixels, std::uint32_t rowCount) {
    std::uint32_t done = 0;
    while (done < rowCount) {
        // A PNG is finished when a later row is wanted, not when its last row is read. The last
        // PNG therefore stays open after the final read, and finish() has to close it.
        if (reader_ && rowInPng_ == edits_.rowsPerPng) {
            if (MaybeFailure failure = reader_->finish()) return told(*failure);
            reader_.reset();
            ++png_;
        }
        if (!reader_) {
            if (png_ >= edits_.pngs.size()) return runFailure("the edited sheets were read past their last row");
            reader_ = std::make_unique<PngReader>();
            rowInPng_ = 0;
            const EditedPng& png = edits_.pngs[png_];
            if (MaybeFailure failure = reader_->open(png.path, png.name, edits_.width, edits_.rowsPerPng))
                return told(*failure);
        }
        // With 256 rows in a PNG and 250 of them read, a request for 16 takes 6 here; the next
        // turn of the loop opens the following PNG and takes the other 10.
        const std::uint32_t rows = std::min(rowCount - done, edits_.rowsPerPng - rowInPng_);
        const std::span<RgbaPixel> part =
            pixels.subspan(std::size_t{done} * edits_.width, std::size_t{rows} * edits_.width);
        // The reader writes straight into the caller's pixels as bytes, which relies on RgbaPixel
        // having the reader's channel order and no padding.
        if (MaybeFailure failure = reader_->readRows(
                {reinterpret_cast<std::uint8_t*>(part.data()), part.size() * sizeof(RgbaPixel)}, rows))
            return told(*failure);
        pngTranslucent_[png_] = reader_->anyTranslucent();
        if (edits_.alphaInk) {
            // Alpha-ink pages hold the grey as alpha: the pixel is that grey,
            // opaque, whatever its colour.
            for (RgbaPixel& pixel : part) {
                // White with alpha 128 becomes opaque grey 128. Red with alpha 128 becomes the
                // same grey, but is counted in colouredInk_ because its colour is lost. The colour
                // of a fully transparent pixel is not counted.
                const RgbaPixel white{255, 255, 255, pixel.alpha};
                if (pixel.alpha != 0 && pixel != white) ++colouredInk_;
                pixel = RgbaPixel{pixel.alpha, pixel.alpha, pixel.alpha, 255};
            }
        } else {
            // Left untouched for alpha ink, where partial alpha is a shade of grey and not
            // translucency; pngTranslucent_ still records it there.
            anyTranslucent_ = anyTranslucent_ || pngTranslucent_[png_];
        }
        rowInPng_ += rows;
        done += rows;
    }
    return std::nullopt;
}

// To be called after the last read, so that the PNG still open gets its closing checks. With no
// reader open, as before the first read or on a second call, it does nothing and succeeds.
MaybeFailure EditedRows::finish() {
    if (!reader_) return std::nullopt;
    if (MaybeFailure failure = reader_->finish()) return told(*failure);
    reader_.reset();
    return std::nullopt;
}

// Gives the pages a descriptor refers to without reporting problems: a PNG source, an unreadable
// file or a descriptor that does not parse gives an empty list, and a page name that yields no
// path is skipped. readImportEdits is where such problems become failures.
std::vector<std::filesystem::path> pagesNamedBy(const std::filesystem::path& source) {
    if (hasPngName(source)) return {};
    std::string text;
    BmfontDescriptorFile descriptor;
    // The order matters: `text` is filled by the first call, examined by the second and parsed by
    // the third. The first and third are true when they fail, so the chain stops at the first step
    // that goes wrong.
    if (readDescriptorFile(source, text) || !looksLikeBmfontDescriptor(text) ||
        parseBmfontDescriptor(text, source.string(), descriptor, PageBounds::left))
        return {};
    std::vector<std::filesystem::path> pages;
    for (const std::string& file : descriptor.pageFiles) {
        if (std::optional<std::filesystem::path> page = descriptorPagePath(source, file))
            pages.push_back(std::move(*page));
    }
    return pages;
}

Expected<ImportEdits> readImportEdits(const std::filesystem::path& source, const FontContents& font,
                                      const DecodedImageInfo& sheets, const std::string& fontFace) {
    const GlyphLayout& layout = sheets.grid.layout();
    ImportEdits edits;
    const std::string name = source.string();
    edits.width = sheets.width;
    edits.height = sheets.height;
    if (hasPngName(source)) {
        // Failures of the PNG reader are wrapped between the third and fourth strings, so a wrong
        // size is told together with the size and number of the stacked sheets.
        EditedPng png{source,
                      "page " + name,
                      "cannot import: ",
                      " (the stacked sheets: " + std::to_string(sheets.sheetCount) +
                          (sheets.sheetCount == 1 ? " sheet" : " sheets") + " of " + std::to_string(sheets.width) +
                          " by " + std::to_string(sheets.sheetHeight) + ")",
                      name,
                      false};
        if (MaybeFailure failure = openEditedPng(png, sheets.width, sheets.height)) return *failure;
        edits.pngs.push_back(std::move(png));
        // One PNG holds the whole image, so EditedRows does not need a second one. This path
        // returns without touching maps, widths or notes, since a PNG brings pixels alone.
        edits.rowsPerPng = sheets.height;
        return edits;
    }
    std::string text;
    if (MaybeFailure failure = readDescriptorFile(source, text)) return *failure;
    if (!looksLikeBmfontDescriptor(text)) return runFailure(name + " is neither a bitmap-font descriptor nor a PNG");
    BmfontDescriptorFile descriptor;
    if (MaybeFailure parsed = parseBmfontDescriptor(text, name, descriptor, PageBounds::left)) return *parsed;
    // The text can be as large as 64 MiB and is not needed once parsed. Assigning a new string
    // lets its memory go, where clear() would usually keep the capacity.
    text = std::string{};
    // Settled before the checks because all three depend on it: the expected scaleH, the height of
    // each page PNG and the place of a rectangle differ between an atlas and single sheets.
    const BmfontOptions paging = pagingOf(descriptor, sheets);
    edits.descriptorBase = descriptor.base;
    if (MaybeFailure failure = checkGeometry(descriptor, name, layout, sheets, paging, fontFace, edits))
        return *failure;
    if (MaybeFailure failure = readPages(descriptor, source, name, sheets, paging, edits)) return *failure;
    // Comes last, when the sheet geometry is known to match the font's, so the rectangles can be
    // read against the font's own cell grid.
    if (MaybeFailure failure = readCharacters(descriptor, name, font, sheets, paging, edits)) return *failure;
    return edits;
}

}  // namespace fontsheet
