/*
 * Turns each decoded glyph image into a DDS file through beginImage, addBand and endImage, called
 * in that order. beginImage opens the temporary file and writes the header, addBand passes the
 * rows on, and endImage adds the padding and commits. The calls share writing_ and failure_: the
 * first error clears writing_, which silences later writes, and its text waits in failure_ until
 * endImage tells it.
 */
#include "dds/dds_image_sink.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "common/failure.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "glyphs/texture_format.hpp"

namespace fontsheet {

DdsImageSink::DdsImageSink(std::filesystem::path path) { record_.path = std::move(path); }

void DdsImageSink::beginImage(const DecodedImageInfo& image) {
    // Kept because endImage is not given the image it has to name in its message.
    prefix_ = glyphBlockPrefix(image.blockOffset);
    failure_.clear();
    writing_ = false;
    DdsHeader header = buildDdsHeader(image.width, image.height, 1);
    setPixelFormat(image.code, image.width, image.height, header.ddspf);
    paddingBytes_ = static_cast<std::uint64_t>(outputSizeOf(image.code, image.width, image.height)) -
                    imageBytesOf(image.code, image.width, image.height);
    file_.emplace(record_.path);
    if (MaybeFailure failure = file_->create()) {
        failure_ = failure->message;
        return;
    }
    writing_ = true;
    // Bands are large: each goes to the system in one write, not split at
    // the C library's buffer.
    std::setvbuf(file_->file(), nullptr, _IONBF, 0);
    // The header follows setvbuf because the C library wants the buffering set before the first
    // write to a stream.
    write(ddsHeaderBytes(header));
}

void DdsImageSink::addBand(std::uint32_t, std::uint32_t, std::span<const std::uint8_t> bytes) { write(bytes); }

void DdsImageSink::write(std::span<const std::uint8_t> bytes) {
    if (!writing_ || bytes.empty()) return;
    // Cleared so that systemReason cannot report an error left by an earlier call.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_->file()) == bytes.size()) return;
    failure_ = "cannot write " + std::to_string(bytes.size()) + " bytes to " + file_->writtenPath().string() + ": " +
               systemReason(errno);
    writing_ = false;
}

void DdsImageSink::endImage(bool complete) {
    if (!file_) return;
    if (!complete) {  // abandoned: the temporary file goes, the image stays as it was
        file_.reset();
        writing_ = false;
        return;
    }
    // The bytes behind the image that no pixel reaches.
    static constexpr std::array<std::uint8_t, 64u << 10> zeros{};
    for (std::uint64_t left = paddingBytes_; writing_ && left > 0;) {
        // Padding of 150000 bytes goes out as 65536, 65536 and 18928; a failed write clears
        // writing_ and ends the loop.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        write(std::span(zeros.data(), chunk));
        left -= chunk;
    }
    if (writing_) {
        const MaybeFailure failure = file_->commit();
        writing_ = false;
        if (!failure) {
            ++record_.written;
            file_.reset();
            return;
        }
        failure_ = failure->message;
    }
    file_.reset();
    tell(runFailure(prefix_ + failure_ + "; " + record_.path.string() + " left as it was"));
    ++record_.failed;
}

void DdsImageSink::imageLost(const DecodedImageInfo&) { ++record_.failed; }

}  // namespace fontsheet
