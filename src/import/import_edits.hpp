#pragma once
// What an import changes in the font that the run has just walked: the
// sheets' pixels, width entries and the character map, worked out from an
// edited bitmap-font descriptor with its pages, or from one PNG of the
// stacked sheets. Nothing here touches a file but the ones it reads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "common/font_contents.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/texel_colours.hpp"
#include "import/map_builder.hpp"
#include "png/png_reader.hpp"

namespace fontsheet {

struct WidthEntryChange {
    std::uint32_t glyph = 0;  // position in the width table
    std::uint8_t leftOffset = 0;
    std::uint8_t width = 0;
};

// One PNG of the edited sheets, read as the new font is written: a page of
// the descriptor, or the stacked sheets. Its messages are `context` + what
// is wrong + `after`.
struct EditedPng {
    std::filesystem::path path;
    std::string name;  // "page work/font_0.png"
    std::string context;  // "work/font.fnt:3: ", "cannot import: "
    std::string after;  // " (the stacked sheets: ...)"
    // How a refusal names it when it holds no alpha ("font.fnt:3: page
    // font_0.png"); its header gives no alpha channel.
    std::string shownWithoutAlpha;
    bool withoutAlphaChannel = false;
};

struct ImportEdits {
    // All sheets stacked, rows top to bottom, in PNGs of `rowsPerPng` rows.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<EditedPng> pngs;
    std::uint32_t rowsPerPng = 0;
    // Grey sheets exported as alpha ink: a page's alpha is the grey (the
    // colour is no part of the glyph; `descriptorName` names the note on it).
    bool alphaInk = false;
    std::string descriptorName;

    std::vector<WidthEntryChange> widthChanges;  // ascending glyphs, each entry changed
    bool mapsChanged = false;
    CodeAnswers answers{};  // the new map; valid when mapsChanged
    std::vector<std::string> notes;  // for standard error: what the font cannot hold and was left out

    // Char lines for codes the font lacks: new glyphs, added after the other
    // edits are written, on the descriptor's `base` as the font's baseline.
    std::vector<std::uint32_t> newCodes;
    std::uint32_t descriptorBase = 0;
};

// The edited pixels, row by row from the top, decoded from the PNGs as they
// are asked for: one PNG open at a time, a few rows held.
class EditedRows {
public:
    explicit EditedRows(const ImportEdits& edits);
    ~EditedRows();
    EditedRows(const EditedRows&) = delete;
    EditedRows& operator=(const EditedRows&) = delete;

    // The next `rowCount` rows (width pixels each) into `pixels`; alpha-ink
    // pages come as their grey, opaque.
    MaybeFailure read(std::span<RgbaPixel> pixels, std::uint32_t rowCount);
    // After the last row: the last PNG read to its end.
    MaybeFailure finish();
    // Some pixel read so far has alpha below 255 (not counting alpha ink).
    bool anyTranslucent() const { return anyTranslucent_; }
    // Pixels of alpha-ink pages with ink that were not white.
    std::uint64_t colouredInk() const { return colouredInk_; }
    // The PNG the rows last read came from.
    const EditedPng& png() const { return edits_.pngs[std::min(png_, edits_.pngs.size() - 1)]; }
    // Whether PNG `index` showed a translucent pixel in the rows read.
    bool pngTranslucent(std::size_t index) const { return index < pngTranslucent_.size() && pngTranslucent_[index]; }

private:
    MaybeFailure told(const Failure& failure) const;

    const ImportEdits& edits_;
    std::unique_ptr<PngReader> reader_;
    std::size_t png_ = 0;  // the PNG open, or the next to open
    std::uint32_t rowInPng_ = 0;
    bool anyTranslucent_ = false;
    std::vector<bool> pngTranslucent_;
    std::uint64_t colouredInk_ = 0;
};

// What the import takes from the walk of the font: the geometry of the last
// complete image the glyph blocks handed over, never its pixels (the edits
// are compared with the payload itself).
class LastSheets final : public SheetSink {
public:
    void beginImage(const DecodedImageInfo& image) override { pending_ = image; }
    bool takesBands() const override { return false; }
    void addBand(std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override {}
    void endImage(bool complete) override {
        if (!complete) return;
        info_ = pending_;
        complete_ = true;
    }

    // Whether a glyph block handed over a complete image.
    bool any() const { return complete_; }
    const DecodedImageInfo& info() const { return info_; }

private:
    DecodedImageInfo pending_{};
    DecodedImageInfo info_{};
    bool complete_ = false;
};

// The edits of `source`: a PNG of the stacked sheets when it ends in .png
// (any case), else a descriptor with its pages. Each PNG's header is checked
// here; its pixels are read through EditedRows. `sheets` are those the
// export shows, with the grid of their glyph block, which the import
// rewrites; the maps and the widths are those of `font`; `fontFace` is the
// face the export writes for the font, which a descriptor for another font
// does not give. The failure when anything is wrong.
Expected<ImportEdits> readImportEdits(const std::filesystem::path& source, const FontContents& font,
                                      const DecodedImageInfo& sheets, const std::string& fontFace);

// Reads a descriptor whole (a regular file of a bounded size); the failure
// saying why when it cannot.
MaybeFailure readDescriptorFile(const std::filesystem::path& path, std::string& text);

// The pages a descriptor names, as the import would read them. Each is
// planned as an output is, as the descriptor itself is, so that no output of
// the run replaces a page the user edited; every option that reads a
// descriptor with its pages (--import, --add) plans them through this. None
// when the source is a stacked PNG, or the descriptor cannot be read or
// parsed: its import then fails before anything is written.
std::vector<std::filesystem::path> pagesNamedBy(const std::filesystem::path& source);

}  // namespace fontsheet
