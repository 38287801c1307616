/*
 * Decodes a PNG of a size known beforehand into 8-bit RGBA rows through libspng. The calls go
 * open, readRows until all rows are taken, then finish; readPngImage does this for a whole image.
 * Common 8-bit images are decoded as stored and widened here, others are converted by the library,
 * and interlaced ones are decoded whole and then copied out. The first failure is kept and drops
 * the decoder, so later calls return that same failure until the next open.
 */
#include "png/png_reader.hpp"

#include <spng.h>

#include <array>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include "png/png_signature.hpp"

namespace fontsheet {
namespace {

// Ancillary chunks are not used; these bound what the decoder keeps of them.
constexpr std::size_t largestKeptChunkBytes = std::size_t{1} << 20;
constexpr std::size_t largestKeptChunksBytes = std::size_t{4} << 20;

// A PNG is never much larger than its pixels at 16 bits a channel stored
// without compression.
std::uint64_t largestPngFileBytes(std::uint32_t width, std::uint32_t height) {
    // A row is one filter byte and up to 8 bytes a pixel (four channels of 16 bits); the total is
    // doubled and 1 MiB added for other chunks. For 1 by 1 pixel: 1 * (1 + 8) * 2 + 1048576 =
    // 1048594.
    return std::uint64_t{height} * (1 + std::uint64_t{width} * 8) * 2 + (1u << 20);
}

// A stored 8-bit row of 1 to 4 channels as RGBA: grey g is (g, g, g, 255),
// grey and alpha (g, g, g, a), RGB opaque.
void widenRow(const std::uint8_t* stored, std::uint8_t channels, std::uint8_t* rgba, std::uint32_t width) {
    // `stored` advances by the stored pixel size and `rgba` by 4, so the two buffers must not
    // overlap.
    for (std::uint32_t x = 0; x < width; ++x, stored += channels, rgba += 4) {
        const bool grey = channels <= 2;
        rgba[0] = stored[0];
        rgba[1] = grey ? stored[0] : stored[1];
        rgba[2] = grey ? stored[0] : stored[2];
        rgba[3] = channels == 2 ? stored[1] : channels == 4 ? stored[3] : 255;
    }
}

}  // namespace

// Everything that lives only while a file is being decoded. A null `decoder_` therefore means not
// opened, failed or finished. Defining it here keeps libspng's types out of the header.
struct PngReader::Decoder {
    spng_ctx* context = nullptr;
    std::ifstream file;
    std::uint64_t fileBytes = 0;
    // Counts what the library was given, for the message on a file cut short; the signature check
    // in open() reads the stream directly and is not counted.
    std::uint64_t bytesRead = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> image;  // an interlaced image, decoded whole
    // An 8-bit grey, grey and alpha, RGB or RGBA image without a colour key
    // (what the exports write) is decoded as stored and widened here, which
    // is several times faster than the library's conversion; 0 otherwise.
    std::uint8_t storedChannels = 0;
    std::vector<std::uint8_t> row;  // a stored row of such an image

    ~Decoder() {
        if (context != nullptr) spng_ctx_free(context);
    }

    // Called by libspng whenever it needs more of the file. A short read counts as the end of the
    // file unless the stream is bad, which is how a truncated file is told from a read error.
    static int read(spng_ctx*, void* user, void* destination, std::size_t length) {
        auto& decoder = *static_cast<Decoder*>(user);
        decoder.file.read(static_cast<char*>(destination), static_cast<std::streamsize>(length));
        const auto got = static_cast<std::size_t>(decoder.file.gcount());
        decoder.bytesRead += got;
        if (got == length) return 0;
        return decoder.file.bad() ? SPNG_IO_ERROR : SPNG_IO_EOF;
    }
};

PngReader::PngReader() = default;
// Defined here because destroying `decoder_` needs the complete Decoder type.
PngReader::~PngReader() = default;

// The first problem wins: a later one neither replaces nor extends the message. The decoder is
// gone afterwards, so a caller must take what it needs from it before calling.
MaybeFailure PngReader::fail(const std::string& problem) {
    if (!failure_) failure_ = runFailure(name_ + " " + problem);
    decoder_.reset();
    return failure_;
}

// Needs a live decoder, as the message for a short file quotes its byte count.
MaybeFailure PngReader::failWith(int error) {
    if (error == SPNG_IO_ERROR || error == SPNG_EIO) return fail("cannot be read");
    if (error == SPNG_IO_EOF || error == SPNG_EOF) {
        return fail("is cut short: it ends " + std::to_string(decoder_->bytesRead) +
                    " bytes in, before its closing IEND chunk");
    }
    return fail("cannot be decoded: " + std::string(spng_strerror(error)) + " (a damaged PNG)");
}

MaybeFailure PngReader::open(const std::filesystem::path& path, const std::string& name, std::uint32_t width,
                             std::uint32_t height) {
    name_ = name;
    width_ = width;
    height_ = height;
    nextRow_ = 0;
    // The state of an earlier file is cleared, so one reader can open several files in turn.
    anyTranslucent_ = false;
    alphaChannel_ = false;
    failure_.reset();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return fail("is missing");
    if (!std::filesystem::is_regular_file(status)) return fail("is not a regular file");
    const std::uintmax_t fileBytes = std::filesystem::file_size(path, error);
    const std::uint64_t largest = largestPngFileBytes(width, height);
    // Tested before the size is compared: on an error file_size returns the largest possible
    // number, which would be reported as a file too big.
    if (error) return fail("cannot be read");
    if (fileBytes > largest) {
        return fail("holds " + std::to_string(fileBytes) + " bytes, more than a PNG of " + std::to_string(width) +
                    " by " + std::to_string(height) + " pixels needs (" + std::to_string(largest) + ")");
    }
    try {
        decoder_ = std::make_unique<Decoder>();
    } catch (const std::bad_alloc&) {
        return fail("cannot be read: no memory for its decoder");
    }
    decoder_->fileBytes = fileBytes;
    decoder_->file.open(path, std::ios::binary);
    if (!decoder_->file) return fail("cannot be read");
    std::array<std::uint8_t, pngSignature.size()> start{};
    decoder_->file.read(reinterpret_cast<char*>(start.data()), start.size());
    if (start != pngSignature) {
        if (decoder_->file.bad()) return fail("cannot be read");
        return fail("is not a PNG file (it does not start with the PNG signature)");
    }
    // libspng reads the signature itself, so it has to start from the first byte again.
    decoder_->file.seekg(0);
    decoder_->context = spng_ctx_new(0);
    if (decoder_->context == nullptr) return fail("cannot be read: no memory for its decoder");
    spng_ctx* const context = decoder_->context;
    if (const int set = spng_set_png_stream(context, &Decoder::read, decoder_.get())) return failWith(set);
    spng_set_chunk_limits(context, largestKeptChunkBytes, largestKeptChunksBytes);

    spng_ihdr header{};
    if (const int got = spng_get_ihdr(context, &header)) return failWith(got);
    // The size is compared before any buffer for pixels is made.
    if (header.width != width || header.height != height) {
        return fail("is " + std::to_string(header.width) + " by " + std::to_string(header.height) +
                    " pixels; expected " + std::to_string(width) + " by " + std::to_string(height));
    }
    decoder_->interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    alphaChannel_ =
        header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_trns colourKey{};
    // The call returns 0 only when the file has a tRNS chunk. Such an image goes through the
    // library's conversion, which turns that chunk into alpha.
    const bool keyed = spng_get_trns(context, &colourKey) == 0;
    if (header.bit_depth == 8 && !decoder_->interlaced && !keyed) {
        // Indexed by PNG colour type: 0 is grey, 2 RGB, 4 grey and alpha, 6 RGBA. A palette image
        // (3) gets 0 and is left to the library, since its bytes are indices rather than colours.
        static constexpr std::uint8_t channelsOfColourType[7] = {1, 0, 3, 0, 2, 0, 4};
        decoder_->storedChannels = header.color_type < 7 ? channelsOfColourType[header.color_type] : 0;
    }
    try {
        // An RGB image 100 pixels wide needs 300 bytes; with 0 stored channels the row stays empty
        // and unused.
        decoder_->row.resize(std::size_t{width} * decoder_->storedChannels);
    } catch (const std::bad_alloc&) {
        return fail("cannot be read: no memory for a row of its pixels");
    }
    // Colour-key transparency applied, as for a palette; no gamma: the
    // pixels come back as the file stores them.
    if (const int begun =
            spng_decode_image(context, nullptr, 0, decoder_->storedChannels != 0 ? SPNG_FMT_PNG : SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE))
        return failWith(begun);
    return std::nullopt;
}

// Fills `image` with all passes of an interlaced PNG. A row can come up in several passes, each
// adding some of its pixels, so no row may be handed out before the last pass is done.
MaybeFailure PngReader::decodeInterlaced() {
    const std::size_t rowBytes = std::size_t{width_} * 4;
    try {
        decoder_->image.resize(rowBytes * height_);
    } catch (const std::bad_alloc&) {
        return fail("cannot be decoded: no memory for its " + std::to_string(width_) + " by " +
                    std::to_string(height_) + " pixels (it is interlaced, so decoded whole)");
    }
    while (true) {
        spng_row_info row{};
        // Asked before each decode, because the row number within the image does not simply count
        // up from pass to pass.
        int result = spng_get_row_info(decoder_->context, &row);
        if (result == 0)
            result = spng_decode_row(decoder_->context, decoder_->image.data() + row.row_num * rowBytes, rowBytes);
        // Here the end of the image is the normal way out of the loop.
        if (result == SPNG_EOI) return std::nullopt;
        if (result != 0) return failWith(result);
    }
}

MaybeFailure PngReader::readRows(std::span<std::uint8_t> rgba, std::uint32_t rowCount) {
    if (failure_) return failure_;
    if (!decoder_) return fail("was read before it was opened");
    const std::size_t rowBytes = std::size_t{width_} * 4;
    // `nextRow_` never exceeds `height_`, so the subtraction cannot wrap. With 10 rows and 8
    // already read, asking for 3 fails, as 3 > 2.
    if (rowCount > height_ - nextRow_ || rgba.size() / rowBytes < rowCount) return fail("was read past its rows");
    if (decoder_->interlaced) {
        // Empty only until the first call that reads rows; later calls copy from the decoded
        // image.
        if (decoder_->image.empty()) {
            if (MaybeFailure failure = decodeInterlaced()) return failure;
        }
        std::memcpy(rgba.data(), decoder_->image.data() + nextRow_ * rowBytes, rowCount * rowBytes);
    } else {
        for (std::uint32_t row = 0; row < rowCount; ++row) {
            std::uint8_t* const out = rgba.data() + row * rowBytes;
            const std::uint8_t channels = decoder_->storedChannels;
            const int result = channels == 0
                                   ? spng_decode_row(decoder_->context, out, rowBytes)
                                   : spng_decode_row(decoder_->context, decoder_->row.data(), decoder_->row.size());
            // The last row arrives together with SPNG_EOI, so its pixels have to be widened then
            // too.
            if (channels != 0 && (result == 0 || result == SPNG_EOI))
                widenRow(decoder_->row.data(), channels, out, width_);
            // The last row ends the image.
            if (result != 0 && !(result == SPNG_EOI && nextRow_ + row + 1 == height_)) return failWith(result);
        }
    }
    nextRow_ += rowCount;
    // Alpha is each fourth byte: 3, 7, 11 and so on. The scan stops at the first value below 255,
    // and later calls skip it since the answer can no longer change.
    for (std::size_t alpha = 3; !anyTranslucent_ && alpha < rowCount * rowBytes; alpha += 4)
        anyTranslucent_ = rgba[alpha] != 255;
    return std::nullopt;
}

MaybeFailure PngReader::finish() {
    if (failure_) return failure_;
    if (!decoder_ || nextRow_ != height_) return fail("was not read to its last row");
    // Reads the chunks behind the pixels, so that damage or a cut there is still reported though
    // all rows came out.
    if (const int result = spng_decode_chunks(decoder_->context)) return failWith(result);
    decoder_.reset();
    return std::nullopt;
}

MaybeFailure readPngImage(const std::filesystem::path& path, const std::string& name, std::uint32_t width,
                          std::uint32_t height, std::span<std::uint8_t> rgba, PngPageFacts& facts) {
    PngReader reader;
    if (MaybeFailure failure = reader.open(path, name, width, height)) return failure;
    if (MaybeFailure failure = reader.readRows(rgba, height)) return failure;
    if (MaybeFailure failure = reader.finish()) return failure;
    // The facts are set only when the whole file was read; after a failure they are unchanged,
    // while `rgba` may already hold some rows.
    facts.anyTranslucent = reader.anyTranslucent();
    // A transparent colour counts where it shows.
    facts.alphaChannel = reader.hasAlphaChannel() || facts.anyTranslucent;
    return std::nullopt;
}

}  // namespace fontsheet
