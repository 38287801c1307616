/*
 * Writes PNG images row by row, holding only a few row buffers and one chunk of compressed data.
 * PngEncoder filters each row, feeds it to zlib and sends every filled buffer as an IDAT chunk to
 * a byte sink, which is either memory or a file. The order is begin, exactly `height` rows through
 * writeRows, then end. PngFile wraps this for a file on disk, which takes its final place only at
 * commit. Both classes keep their first failure and return it from later row and end calls.
 */
#include "png/png_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "png/png_signature.hpp"

namespace fontsheet {
namespace {

// PNG sizes are 31-bit numbers.
constexpr std::uint32_t largestPngSide = 0x7fffffff;
// Compressed data leaves in chunks of this size; each is one write.
constexpr std::size_t idatDataBytes = std::size_t{256} << 10;
// zlib takes at most 2^32 - 1 bytes a call.
constexpr std::size_t largestCompressorInput = std::size_t{1} << 30;

// Small images (the sheets of most fonts) get the thorough search: they
// cost little either way and come out smallest. Larger ones get level 1
// with a run-length search, which keeps pace with the decoders on glyph
// sheets (mostly runs: blank cells, the filtered interiors of glyphs, with
// little repeated farther back) at some 5 % more bytes; see README for the
// measurements.
constexpr std::uint64_t largestThoroughImageBytes = std::uint64_t{256} << 10;
constexpr int thoroughLevel = 9;
constexpr int fastLevel = 1;
// Data that deflate cannot shrink (noise) are stored instead, which costs
// nothing: a window of input that comes out at more than this share of its
// size switches the compressor to storing, and storing tries compressing
// again every few windows.
constexpr std::uint64_t adaptiveWindowBytes = std::uint64_t{256} << 10;
// A window of 262144 bytes that comes out at 236000 exceeds the limit of about 235930 and switches
// to storing.
constexpr double incompressibleShare = 0.9;
constexpr int storedWindowsBeforeRetry = 4;

// The numbers are those of the PNG format; one stands as the first byte of each row.
enum FilterType : std::uint8_t { filterNone = 0, filterSub = 1, filterUp = 2, filterAverage = 3, filterPaeth = 4 };

// PNG stores its numbers with the highest byte first: 13 becomes 0, 0, 0, 13.
void storeBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// Picks the neighbour closest to left + up - upLeft. For 10, 20 and 12 the estimate is 18, the
// distances are 8, 2 and 6, and `up` is chosen. Ties go to left, then up; decoders use the same
// order, so changing it would garble the pixels.
std::uint8_t paethPredictor(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
    if (toUp <= toUpLeft) return static_cast<std::uint8_t>(up);
    return static_cast<std::uint8_t>(upLeft);
}

// The row filtered by `type` into `out` (rowBytes bytes).
void applyFilter(FilterType type, const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
                 std::size_t pixelBytes, std::uint8_t* out) {
    // Differences wrap modulo 256 (3 - 5 gives 254), which a decoder undoes by adding modulo 256.
    // Neighbours are always unfiltered bytes.
    switch (type) {
    case filterNone:
        std::memcpy(out, row, rowBytes);
        return;
    case filterSub:
        // The first pixel has no left neighbour, which counts as 0, so its bytes are copied.
        std::memcpy(out, row, std::min(pixelBytes, rowBytes));
        for (std::size_t i = pixelBytes; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - row[i - pixelBytes]);
        return;
    case filterUp:
        for (std::size_t i = 0; i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - previous[i]);
        return;
    case filterAverage:
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Held as unsigned int, so left + up can reach 510 without losing its top bit before
            // it is halved.
            const unsigned left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            out[i] = static_cast<std::uint8_t>(row[i] - ((left + previous[i]) >> 1));
        }
        return;
    case filterPaeth:
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            out[i] = static_cast<std::uint8_t>(row[i] - paethPredictor(left, previous[i], upLeft));
        }
        return;
    }
}

// The usual measure of how well a filtered row compresses: the sum of its
// bytes taken as signed.
std::uint64_t signedSum(const std::uint8_t* bytes, std::size_t size) {
    // A byte of 254 counts as 2, since it stands for -2; small differences either way give a small
    // sum.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(bytes[i])));
    return sum;
}

}  // namespace

struct PngEncoder::Compressor {
    z_stream stream{};
    // Set only once deflateInit2 has succeeded, so the destructor does not end a stream that was
    // never started.
    bool ready = false;
    ~Compressor() {
        if (ready) deflateEnd(&stream);
    }
};

PngEncoder::PngEncoder(PngByteSink& sink) : sink_(sink) {}
PngEncoder::~PngEncoder() = default;

// Keeps the first failure; writeRows and end return it without doing further work.
MaybeFailure PngEncoder::fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
    return failure_;
}

// `chunk` has the data at offset 8 already and needs 12 + dataBytes bytes in all: 4 for the
// length, 4 for the type, 4 for the CRC behind the data.
MaybeFailure PngEncoder::writeChunk(const char (&type)[5], std::uint8_t* chunk, std::size_t dataBytes) {
    // Length, type, data and CRC go out in one write; the data are in place.
    storeBigEndian32(chunk, static_cast<std::uint32_t>(dataBytes));
    std::memcpy(chunk + 4, type, 4);
    // The CRC covers type and data but not the length, as PNG requires.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk + 4, static_cast<uInt>(4 + dataBytes));
    storeBigEndian32(chunk + 8 + dataBytes, static_cast<std::uint32_t>(crc));
    if (MaybeFailure failure = sink_.write(std::span(chunk, 12 + dataBytes))) return fail(std::move(*failure));
    return std::nullopt;
}

// Needs no encoder, so callers can refuse an image before they create a file or buffers for it.
MaybeFailure PngEncoder::sizeRefusal(std::uint32_t width, std::uint32_t height, std::uint8_t channels,
                                     const std::string& name) {
    const std::string forName = name.empty() ? std::string{} : ", for " + name;
    if (width == 0 || height == 0 || width > largestPngSide || height > largestPngSide)
        return runFailure("an image of " + std::to_string(width) + " by " + std::to_string(height) +
                          " pixels, which no PNG can hold" + forName);
    if (channels < 1 || channels > 4)
        return runFailure("an image of " + std::to_string(channels) + " channels" + forName);
    return std::nullopt;
}

MaybeFailure PngEncoder::begin(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
    if (begun_) return fail(runFailure("a PNG image begun twice"));
    begun_ = true;
    if (MaybeFailure refused = sizeRefusal(width, height, channels)) return fail(std::move(*refused));
    static constexpr std::uint8_t colourTypes[] = {0, 4, 2, 6};  // grey, grey + alpha, RGB, RGBA
    height_ = height;
    channels_ = channels;
    rowBytes_ = std::uint64_t{width} * channels;
    try {
        // PNG filters treat the row above the first one as zeros.
        previousRow_.assign(static_cast<std::size_t>(rowBytes_), 0);
        // Two rows with their filter bytes: the candidate being tried and the best so far.
        filtered_.resize(2 * static_cast<std::size_t>(rowBytes_ + 1));
        chunk_.resize(12 + idatDataBytes);
        compressor_ = std::make_unique<Compressor>();
    } catch (const std::bad_alloc&) {
        return fail(runFailure("cannot allocate the buffers for PNG rows of " + std::to_string(rowBytes_) + " bytes"));
    }
    // 256 by 256 pixels of RGBA are 262144 bytes and just count as small; one more row makes the
    // image large.
    thorough_ = rowBytes_ * height <= largestThoroughImageBytes;
    level_ = thorough_ ? thoroughLevel : fastLevel;
    // 15 window bits ask for the zlib format that PNG data must have. The strategy chosen here is
    // Z_RLE whenever `thorough_` is false, which adaptLevel relies on when it passes Z_RLE again.
    if (deflateInit2(&compressor_->stream, level_, Z_DEFLATED, 15, 9, thorough_ ? Z_DEFAULT_STRATEGY : Z_RLE) != Z_OK)
        return fail(runFailure("cannot start the PNG compressor"));
    compressor_->ready = true;
    // Output starts 8 bytes in, leaving room for the chunk's length and type, so the data need not
    // be moved.
    compressor_->stream.next_out = chunk_.data() + 8;
    compressor_->stream.avail_out = static_cast<uInt>(idatDataBytes);

    if (MaybeFailure failure = sink_.write(pngSignature)) return fail(std::move(*failure));
    std::uint8_t header[12 + 13] = {};
    storeBigEndian32(header + 8, width);
    storeBigEndian32(header + 12, height);
    header[16] = 8;  // bits a channel
    header[17] = colourTypes[channels - 1];
    return writeChunk("IHDR", header, 13);  // compression, filter method and interlacing: 0
}

// Sends what the compressor has put out so far as one IDAT chunk and gives it the empty buffer
// back. With nothing pending no chunk is written.
MaybeFailure PngEncoder::writeCompressed() {
    z_stream& stream = compressor_->stream;
    const std::size_t filled = idatDataBytes - stream.avail_out;
    if (filled == 0) return std::nullopt;
    if (MaybeFailure failure = writeChunk("IDAT", chunk_.data(), filled)) return failure;
    stream.next_out = chunk_.data() + 8;
    stream.avail_out = static_cast<uInt>(idatDataBytes);
    return std::nullopt;
}

MaybeFailure PngEncoder::compress(const std::uint8_t* data, std::size_t size, bool last) {
    z_stream& stream = compressor_->stream;
    // Runs at least once, so that end() can finish the stream without passing any input.
    do {
        const std::size_t piece = std::min(size, largestCompressorInput);
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(piece);
        data += piece;
        size -= piece;
        // Only the final piece may finish the stream. An input of 2.5 GiB goes in as 1, 1 and 0.5
        // GiB, and just the third can carry Z_FINISH.
        const int flush = last && size == 0 ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) return fail(runFailure("the PNG compressor failed"));
            // The buffer goes out only when full or at the end of the stream, so one IDAT chunk
            // usually holds many rows.
            if (stream.avail_out == 0 || result == Z_STREAM_END) {
                if (MaybeFailure failure = writeCompressed()) return failure;
            }
            if (result == Z_STREAM_END) return std::nullopt;
            // A full buffer can mean that zlib has more output waiting, so the loop goes on until
            // there is room left and no input.
            if (flush == Z_NO_FLUSH && stream.avail_in == 0 && stream.avail_out != 0) break;
        }
    } while (size > 0);
    return std::nullopt;
}

MaybeFailure PngEncoder::writeRows(const std::uint8_t* rows, std::uint32_t rowCount) {
    if (failure_) return failure_;
    if (!begun_ || ended_) return fail(runFailure("rows outside a PNG image"));
    // `rowsWritten_` never exceeds `height_`, so the subtraction cannot wrap.
    if (rowCount > height_ - rowsWritten_) return fail(runFailure("more rows than the PNG image holds"));
    const auto rowBytes = static_cast<std::size_t>(rowBytes_);
    std::uint8_t* const candidate = filtered_.data();
    std::uint8_t* const best = filtered_.data() + rowBytes + 1;
    for (std::uint32_t y = 0; y < rowCount; ++y, rows += rowBytes) {
        // The filter that leaves the smallest signed sum, as most encoders
        // choose; rows of one colour need no search.
        std::uint64_t bestSum = std::numeric_limits<std::uint64_t>::max();
        // Average seldom wins on glyph sheets; Paeth costs more than the
        // others together and is tried on small images only.
        static constexpr FilterType filters[] = {filterUp, filterSub, filterNone, filterPaeth};
        for (const FilterType type : std::span(filters, thorough_ ? 4 : 3)) {
            applyFilter(type, rows, previousRow_.data(), rowBytes, channels_, candidate + 1);
            const std::uint64_t sum = signedSum(candidate + 1, rowBytes);
            // Strictly smaller, so on equal sums the filter tried first stays.
            if (sum < bestSum) {
                bestSum = sum;
                candidate[0] = type;
                std::memcpy(best, candidate, rowBytes + 1);
            }
            // No filter can beat 0. A row equal to the one above gets there with Up, the first one
            // tried.
            if (bestSum == 0) break;
        }
        if (MaybeFailure failure = compress(best, rowBytes + 1, false)) return failure;
        if (MaybeFailure failure = adaptLevel()) return failure;
        // The raw row is kept, not the filtered one, and only after the search, which still needed
        // the row above.
        std::memcpy(previousRow_.data(), rows, rowBytes);
        ++rowsWritten_;
    }
    return std::nullopt;
}

// Called after each row; decides once at least 256 KiB of input have gone in since the last
// decision. Small images keep their level throughout.
MaybeFailure PngEncoder::adaptLevel() {
    if (thorough_) return std::nullopt;
    const z_stream& stream = compressor_->stream;
    const std::uint64_t in = stream.total_in - windowStartIn_;
    if (in < adaptiveWindowBytes) return std::nullopt;
    const std::uint64_t out = stream.total_out - windowStartOut_;
    int wanted = level_;
    if (level_ == fastLevel && static_cast<double>(out) > incompressibleShare * static_cast<double>(in)) {
        wanted = 0;
        // The first three windows at level 0 stay stored; the fourth returns to the fast level,
        // and the window after it is judged afresh.
        storedWindows_ = 0;
    } else if (level_ == 0 && ++storedWindows_ >= storedWindowsBeforeRetry) {
        wanted = fastLevel;
    }
    // Pending input is compressed at the old level first; while the output
    // buffer is too small for it, zlib asks for room.
    for (int attempt = 0; wanted != level_; ++attempt) {
        const int result = deflateParams(&compressor_->stream, wanted, Z_RLE);
        if (result == Z_OK) {
            level_ = wanted;
        } else if (result != Z_BUF_ERROR || attempt > 64) {
            // Only a lack of output room is worth another try; the limit on attempts keeps the
            // loop from running for ever.
            return fail(runFailure("the PNG compressor failed"));
        } else if (MaybeFailure failure = writeCompressed()) {
            return failure;
        }
    }
    // A new window starts whether or not the level changed, so each decision rests on recent rows
    // only.
    windowStartIn_ = stream.total_in;
    windowStartOut_ = stream.total_out;
    return std::nullopt;
}

MaybeFailure PngEncoder::end() {
    if (failure_) return failure_;
    if (!begun_ || ended_) return fail(runFailure("a PNG image ended twice"));
    if (rowsWritten_ != height_)
        return fail(
            runFailure("only " + std::to_string(rowsWritten_) + " of " + std::to_string(height_) + " PNG rows came"));
    ended_ = true;
    // zlib may still hold data from earlier rows; they have to be out before the closing chunk is
    // written.
    if (MaybeFailure failure = compress(nullptr, 0, true)) return failure;
    std::uint8_t trailer[12];
    return writeChunk("IEND", trailer, 0);
}

class PngFile::FileSink final : public PngByteSink {
public:
    explicit FileSink(const ReplacementFile& file) : file_(file) {}
    MaybeFailure write(std::span<const std::uint8_t> bytes) override {
        // Cleared first, so that a failed write is not blamed on an error left by an earlier call.
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.file()) == bytes.size()) return std::nullopt;
        return runFailure("cannot write " + std::to_string(bytes.size()) + " bytes to " + file_.writtenPath().string() +
                          ": " + systemReason(errno));
    }

private:
    const ReplacementFile& file_;
};

MaybeFailure PngBytes::write(std::span<const std::uint8_t> more) {
    try {
        bytes.insert(bytes.end(), more.begin(), more.end());
    } catch (const std::bad_alloc&) {
        return runFailure("cannot allocate the memory for a compressed PNG image");
    }
    return std::nullopt;
}

PngFile::PngFile(std::filesystem::path target) : target_(target), file_(std::move(target)) {}
PngFile::~PngFile() = default;

MaybeFailure PngFile::fail(Failure failure) {
    if (!failure_) failure_ = std::move(failure);
    return failure_;
}

MaybeFailure PngFile::open(std::uint32_t width, std::uint32_t height, std::uint8_t channels) {
    if (failure_) return failure_;
    // Checked before create(), so an impossible size leaves no temporary file behind.
    if (MaybeFailure refused = PngEncoder::sizeRefusal(width, height, channels, target_.string()))
        return fail(std::move(*refused));
    if (MaybeFailure failure = file_.create()) return fail(std::move(*failure));
    // Chunks are large: each goes to the system in one write.
    std::setvbuf(file_.file(), nullptr, _IONBF, 0);
    sink_ = std::make_unique<FileSink>(file_);
    // The encoder writes through `*sink_`, so the sink is made first and dropped last.
    encoder_ = std::make_unique<PngEncoder>(*sink_);
    if (MaybeFailure failure = encoder_->begin(width, height, channels)) return fail(std::move(*failure));
    return std::nullopt;
}

MaybeFailure PngFile::writeRows(const std::uint8_t* rows, std::uint32_t rowCount) {
    if (failure_) return failure_;
    if (!encoder_) return fail(runFailure("rows for " + target_.string() + " before it was opened"));
    if (MaybeFailure failure = encoder_->writeRows(rows, rowCount)) return fail(std::move(*failure));
    return std::nullopt;
}

// Completes the PNG and closes its file without putting it in place, so a caller can finish
// several files before committing them.
MaybeFailure PngFile::finish() {
    if (failure_) return failure_;
    if (!encoder_) return fail(runFailure(target_.string() + " ended before it was opened"));
    if (MaybeFailure failure = encoder_->end()) return fail(std::move(*failure));
    if (MaybeFailure failure = file_.close()) return fail(std::move(*failure));
    finished_ = true;
    encoder_.reset();  // a finished file keeps no buffers while it waits for its commit
    sink_.reset();
    return std::nullopt;
}

// Calls finish() itself if that has not been done. Any failure before this point means the target
// is never replaced.
MaybeFailure PngFile::commit() {
    if (failure_) return failure_;
    if (!finished_) {
        if (MaybeFailure failure = finish()) return failure;
    }
    if (MaybeFailure failure = file_.commit()) return fail(std::move(*failure));
    return std::nullopt;
}

}  // namespace fontsheet
