/*
 * Gathers an image's bands as PNG pixels in a pending image and moves it to the kept one when the
 * image ends complete. The calls run beginImage, then addBand from row 0 on without gaps, then
 * endImage. Once a step fails, the pending refusal is set, later bands are ignored and endImage
 * publishes that reason instead of pixels. An abandoned image leaves what was kept before as it
 * is.
 */
#include "sheets/sheet_store.hpp"

#include <new>
#include <utility>

#include "common/byte_buffer.hpp"
#include "sheets/pixel_conversion.hpp"

namespace fontsheet {

SheetStore::SheetStore(std::uint64_t pixelByteLimit) : pixelByteLimit_(pixelByteLimit) {}

void SheetStore::dropPending(std::string reason) {
    pendingRefusal_ = runFailure(std::move(reason));
    pending_ = PixelImage{};  // gives the memory back at once
}

void SheetStore::beginImage(const DecodedImageInfo& image) {
    receiving_ = true;
    pendingInfo_ = image;
    pendingRefusal_.reset();
    nextRow_ = 0;
    pending_ = PixelImage{};
    const std::uint8_t channels = pngChannelsOf(image.code);
    if (channels == 0) {
        dropPending("texture format " + std::to_string(image.code) + " has no PNG pixels");
        return;
    }
    // Width, height and channels may together exceed 64 bits: divide, never multiply.
    const std::uint64_t rowBytes = std::uint64_t{image.width} * channels;
    // Rows of no bytes would divide by zero and take no room, so they pass. With a limit of 10000
    // and rows of 4000 bytes, 10000 / 4000 = 2, so a height of 3 is refused.
    if (rowBytes != 0 && image.height > pixelByteLimit_ / rowBytes) {
        dropPending("an image of " + std::to_string(image.width) + " by " + std::to_string(image.height) +
                    " pixels takes more than the " + std::to_string(pixelByteLimit_) +
                    " bytes of pixels kept for a PNG");
        return;
    }
    const std::uint64_t size = rowBytes * image.height;
    if (!resizeBytes(pending_.pixels, size)) {
        dropPending(cannotAllocate(size) + " for the PNG pixels");
        return;
    }
    pending_.width = image.width;
    pending_.height = image.height;
    pending_.channels = channels;
}

void SheetStore::addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) {
    if (!receiving_ || pendingRefusal_) return;
    if (firstRow != nextRow_ || !convertBand(pendingInfo_.code, firstRow, rowCount, bytes, pending_)) {
        dropPending("a band of " + std::to_string(bytes.size()) + " bytes for rows " + std::to_string(firstRow) +
                    " to " + std::to_string(std::uint64_t{firstRow} + rowCount) + " does not fit the image");
        return;
    }
    nextRow_ = firstRow + rowCount;
}

void SheetStore::endImage(bool complete) {
    if (!receiving_) return;
    receiving_ = false;
    if (!complete) {  // abandoned: what an earlier block handed over stays
        pending_ = PixelImage{};
        return;
    }
    // Bands are accepted in order only, so a short nextRow_ means the last rows never came. An
    // earlier refusal keeps its own reason.
    if (!pendingRefusal_ && nextRow_ != pendingInfo_.height)
        pendingRefusal_ = runFailure("only " + std::to_string(nextRow_) + " of " + std::to_string(pendingInfo_.height) +
                                     " rows were handed over");
    info_ = pendingInfo_;
    refusal_ = std::move(pendingRefusal_);
    pendingRefusal_.reset();
    hasImage_ = !refusal_;
    // A complete but refused image drops the one kept before, so image() never gives pixels that
    // belong to another image than info().
    image_ = hasImage_ ? std::move(pending_) : PixelImage{};
    pending_ = PixelImage{};
}

}  // namespace fontsheet
