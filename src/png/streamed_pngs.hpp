#pragma once
// The PNG outputs written while the glyph blocks are read: the stacked
// sheets (-o NAME.png) and the bitmap font's pages, one per sheet. Each
// band of a block's image is converted to PNG rows and compressed into
// temporary files as it arrives, so no image is kept whole. Every complete
// image replaces the files of the one before; those of the last complete
// image are renamed into place only after the walk, once the run knows
// they are wanted (the descriptor may still find no character to describe).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bmfont/bmfont_descriptor.hpp"
#include "common/failure.hpp"
#include "common/format_limits.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "png/png_stream.hpp"
#include "sheets/pixel_image.hpp"

namespace fontsheet {

// One output's files for one image, in order: one for the sheets, one per
// sheet for the pages.
struct StreamedFiles {
    DecodedImageInfo info{};
    std::vector<std::unique_ptr<PngFile>> files;
    // Why this image gives no PNG (no pixels, say); empty when it gives one.
    std::string refusal;
    // Why a file could not be written; nothing when all were.
    MaybeFailure failure;
    // Pages that no descriptor would take (too many, names it cannot hold)
    // are not written; the descriptor tells why.
    bool pagesSkipped = false;
};

class StreamedPngs final : public SheetSink {
public:
    // The sheets' PNG and the descriptor beside which the pages go; an empty
    // path asks for no such output.
    StreamedPngs(std::filesystem::path sheets, std::filesystem::path descriptor, BmfontOptions pageOptions);

    void beginImage(const DecodedImageInfo& image) override;
    bool takesBands() const override;
    void addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) override;
    void endImage(bool complete) override;

    // The last complete image's files of each output; nullopt when no image
    // was complete.
    std::optional<StreamedFiles>& sheets() { return keptSheets_; }
    std::optional<StreamedFiles>& pages() { return keptPages_; }

private:
    void take(const std::uint8_t* rows, std::uint32_t firstRow, std::uint32_t rowCount);

    std::filesystem::path sheetsPath_;
    std::filesystem::path descriptorPath_;
    BmfontOptions pageOptions_;
    std::optional<StreamedFiles> sheets_, pages_;  // of the image being handed over
    std::optional<StreamedFiles> keptSheets_, keptPages_;
    PixelImage chunk_;  // a few converted rows at a time
    std::vector<std::uint8_t> inkRows_;  // the chunk's rows as alpha ink, for the pages
    std::uint32_t nextRow_ = 0;
};

// Renames every file of `files` into place in order; the failure of the
// first that cannot be (those before it stay in place).
MaybeFailure commitStreamedFiles(StreamedFiles& files);

}  // namespace fontsheet
