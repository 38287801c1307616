#pragma once
// Keeps the last complete image of glyph sheets handed over by the glyph
// blocks, as PNG pixels, for the outputs that need the whole image at once
// (the PNG encoder compresses the whole image in one call).

#include <cstdint>
#include <string>

#include "common/failure.hpp"
#include "common/format_limits.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "sheets/pixel_image.hpp"

namespace fontsheet {

class SheetStore final : public SheetSink {
public:
    // Images whose PNG pixels take more than `pixelByteLimit` bytes are not
    // kept. At most two images are held at once: the kept one and the one
    // being handed over, which replaces it only when complete.
    explicit SheetStore(std::uint64_t pixelByteLimit = defaultSheetPixelLimit);

    void beginImage(const DecodedImageInfo& image) override;
    void addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) override;
    void endImage(bool complete) override;

    // The last complete image; nullptr when none was handed over or the last
    // complete one could not be kept.
    const PixelImage* image() const { return hasImage_ ? &image_ : nullptr; }
    // The last complete image's geometry, kept or not.
    const DecodedImageInfo& info() const { return info_; }
    // Why the last complete image was not kept; nothing when it was, or when
    // none was handed over.
    const MaybeFailure& refusal() const { return refusal_; }

private:
    void dropPending(std::string reason);

    std::uint64_t pixelByteLimit_;

    PixelImage image_;
    DecodedImageInfo info_{};
    bool hasImage_ = false;
    MaybeFailure refusal_;

    // The image being handed over.
    PixelImage pending_;
    DecodedImageInfo pendingInfo_{};
    MaybeFailure pendingRefusal_;
    std::uint32_t nextRow_ = 0;
    bool receiving_ = false;
};

}  // namespace fontsheet
