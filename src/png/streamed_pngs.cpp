/*
 * Cuts an image that arrives in bands of rows into PNG files: one for the stacked sheets and one
 * for each page of the bitmap font. beginImage decides which outputs run and sizes a chunk buffer
 * that both share. addBand converts each band through that buffer piece by piece and passes the
 * rows to take, which writes them to the files. endImage checks that all rows came and moves the
 * results to the kept members. Bands must come top to bottom without gaps or repeats, which
 * nextRow_ tracks.
 */
#include "png/streamed_pngs.hpp"

#include <algorithm>
#include <utility>

#include "bmfont/bmfont_characters.hpp"
#include "common/byte_buffer.hpp"
#include "export/bmfont_export.hpp"
#include "glyphs/tile_decoders.hpp"
#include "sheets/pixel_conversion.hpp"

namespace fontsheet {
namespace {

// Bands are converted this many bytes of PNG rows at a time (at least one
// block row of 4), so that an RGBA band of CMPR, eight times its DDS bytes,
// is never held whole.
constexpr std::uint64_t conversionChunkBytes = std::uint64_t{256} << 10;

// Why the image gives no PNG at all; empty when it gives one.
std::string pngRefusalOf(const DecodedImageInfo& image) {
    const std::uint8_t channels = pngChannelsOf(image.code);
    // This return and the next also keep a zero out of the divisor further down.
    if (image.width == 0 || image.height == 0)
        return "the glyph sheets are " + std::to_string(image.width) + " by " + std::to_string(image.height) +
               " pixels, which no PNG can hold";
    if (channels == 0) return "texture format " + std::to_string(image.code) + " has no PNG pixels";
    // Divided, not multiplied: the product may not fit 64 bits.
    if (image.height > largestStreamedPngBytes / (std::uint64_t{image.width} * channels))
        return "an image of " + std::to_string(image.width) + " by " + std::to_string(image.height) +
               " pixels takes more than the " + std::to_string(largestStreamedPngBytes) +
               " bytes of pixels a PNG is written with";
    return {};
}

// False for an output that was not asked for, was refused, has failed or skips its pages. Each
// output is tested on its own, so a failed page does not stop the sheets.
bool writing(const std::optional<StreamedFiles>& files) {
    return files && files->refusal.empty() && !files->failure && !files->pagesSkipped;
}

// Keeps the first failure of the image's files.
void keep(StreamedFiles& files, MaybeFailure failure) {
    // Results can be passed in unchecked: an empty one changes nothing, and one that follows an
    // earlier failure is dropped.
    if (!files.failure) files.failure = std::move(failure);
}

}  // namespace

StreamedPngs::StreamedPngs(std::filesystem::path sheets, std::filesystem::path descriptor, BmfontOptions pageOptions)
    : sheetsPath_(std::move(sheets)), descriptorPath_(std::move(descriptor)), pageOptions_(pageOptions) {}

void StreamedPngs::beginImage(const DecodedImageInfo& image) {
    nextRow_ = 0;
    sheets_.reset();
    pages_.reset();
    const std::string refusal = pngRefusalOf(image);
    if (!sheetsPath_.empty()) {
        sheets_.emplace();
        sheets_->info = image;
        sheets_->refusal = refusal;
        if (refusal.empty()) {
            sheets_->files.push_back(std::make_unique<PngFile>(sheetsPath_));
            keep(*sheets_, sheets_->files.back()->open(image.width, image.height, pngChannelsOf(image.code)));
        }
    }
    if (!descriptorPath_.empty()) {
        pages_.emplace();
        pages_->info = image;
        pages_->refusal = refusal;
        pages_->pagesSkipped = bmfontPagesProblem(descriptorPath_, image, pageOptions_).has_value();
    }
    if (!writing(sheets_) && !writing(pages_)) return;
    const std::uint64_t rowBytes = std::uint64_t{image.width} * pngChannelsOf(image.code);
    // A multiple of 4 makes each chunk start on a block row. At 300 bytes a row, 262144 / 300
    // gives 873 and so 872 rows; at 80000 bytes a row the quotient 3 rounds down to 0 and the
    // maximum makes it 4. rowBytes is not 0 here, since an output that is still writing was not
    // refused.
    const std::uint64_t rows = std::max<std::uint64_t>(4, conversionChunkBytes / rowBytes / 4 * 4);
    chunk_ = PixelImage{};
    inkRows_.clear();
    const bool alphaInk = writing(pages_) && bmfontPageChannels(image, pageOptions_) != pngChannelsOf(image.code);
    if (!resizeBytes(chunk_.pixels, rows * rowBytes) || (alphaInk && !resizeBytes(inkRows_, 2 * rows * rowBytes))) {
        // Both outputs depend on these buffers, so both fail; neither is then writing, and addBand
        // returns before it uses the missing memory.
        for (auto* files : {&sheets_, &pages_})
            if (*files) keep(**files, runFailure(cannotAllocate(rows * rowBytes)));
        return;
    }
    chunk_.width = image.width;
    chunk_.height = static_cast<std::uint32_t>(rows);
    chunk_.channels = pngChannelsOf(image.code);
}

bool StreamedPngs::takesBands() const { return writing(sheets_) || writing(pages_); }

void StreamedPngs::take(const std::uint8_t* rows, std::uint32_t firstRow, std::uint32_t rowCount) {
    // The sheets take the rows as converted, before `rows` may be pointed at the ink copy below.
    if (writing(sheets_)) keep(*sheets_, sheets_->files.front()->writeRows(rows, rowCount));
    if (!writing(pages_)) return;
    // Rows go to the page of their sheet (or to the one atlas page); a page
    // is begun by its first row and finished by its last.
    const DecodedImageInfo& info = pages_->info;
    const std::uint32_t pageHeight = bmfontPageHeight(info, pageOptions_);
    const std::uint8_t channels = bmfontPageChannels(info, pageOptions_);
    if (channels != chunk_.channels) {
        // Alpha ink: each grey byte becomes white with that alpha.
        const std::size_t greyBytes = static_cast<std::size_t>(chunk_.rowBytes() * rowCount);
        for (std::size_t i = 0; i < greyBytes; ++i) {
            inkRows_[2 * i] = 0xff;
            inkRows_[2 * i + 1] = rows[i];
        }
        rows = inkRows_.data();
    }
    // Counted with the page's channels, not the chunk's: ink rows are twice as wide as the grey
    // rows they came from.
    const std::uint64_t rowBytes = std::uint64_t{info.width} * channels;
    while (rowCount > 0 && writing(pages_)) {
        const std::uint32_t page = firstRow / pageHeight;
        // Stops at the page's end. With pages of 512 rows, 64 rows from row 500 on give 12 to page
        // 0; the next turn starts at row 512 and gives 52 to page 1.
        const std::uint32_t inPage = std::min(rowCount, (page + 1) * pageHeight - firstRow);
        if (pages_->files.size() == page) {
            pages_->files.push_back(std::make_unique<PngFile>(bmfontPagePath(descriptorPath_, page)));
            keep(*pages_, pages_->files.back()->open(info.width, pageHeight, channels));
        }
        PngFile& file = *pages_->files.back();
        keep(*pages_, file.writeRows(rows, inPage));
        // Finishing here closes the page's temporary file before the next page opens one, however
        // many pages there are.
        if (firstRow + inPage == (page + 1) * pageHeight) keep(*pages_, file.finish());
        rows += inPage * rowBytes;
        firstRow += inPage;
        rowCount -= inPage;
    }
}

void StreamedPngs::addBand(std::uint32_t firstRow, std::uint32_t rowCount, std::span<const std::uint8_t> bytes) {
    if (!writing(sheets_) && !writing(pages_)) return;
    const std::uint8_t code = (sheets_ ? sheets_->info : pages_->info).code;
    // A band that leaves a gap or repeats rows is refused before anything is converted.
    bool fits = firstRow == nextRow_;
    for (std::uint32_t done = 0; fits && done < rowCount;) {
        const std::uint32_t count = std::min(rowCount - done, chunk_.height);
        // `done` is a multiple of the chunk's height, and so of 4, whenever this runs; the offset
        // therefore falls between block rows, not inside one.
        const std::uint64_t offset = imageBytesOf(code, chunk_.width, done);
        const std::uint64_t size = imageBytesOf(code, chunk_.width, count);
        fits = offset + size <= bytes.size();
        PixelImage& chunk = chunk_;
        const std::uint32_t capacity = chunk.height;
        chunk.height = count;
        // The size test must come first: subspan past the end of `bytes` is undefined, and &&
        // skips it when the piece does not fit.
        fits =
            fits && convertBand(code, 0, count,
                                bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)), chunk);
        // The loop reads this height as the buffer's capacity. Left at a short last count, say 8,
        // it would hold later chunks to 8 rows.
        chunk.height = capacity;
        if (fits) take(chunk.pixels.data(), firstRow + done, count);
        done += count;
    }
    if (!fits) {
        const std::string reason = "a band of " + std::to_string(bytes.size()) + " bytes for rows " +
                                   std::to_string(firstRow) + " to " +
                                   std::to_string(std::uint64_t{firstRow} + rowCount) + " does not fit the image";
        for (auto* files : {&sheets_, &pages_})
            if (writing(*files)) keep(**files, runFailure(reason));
        return;
    }
    nextRow_ = firstRow + rowCount;
}

void StreamedPngs::endImage(bool complete) {
    chunk_ = PixelImage{};
    inkRows_ = {};
    if (!complete) {  // abandoned: what an earlier block handed over stays
        sheets_.reset();
        pages_.reset();
        return;
    }
    for (auto* files : {&sheets_, &pages_}) {
        if (!writing(*files)) continue;
        StreamedFiles& image = **files;
        if (nextRow_ != image.info.height) {
            // A short image still moves to the kept members below, with this as its failure,
            // unlike an abandoned one.
            keep(image, runFailure("only " + std::to_string(nextRow_) + " of " + std::to_string(image.info.height) +
                                   " rows were handed over"));
            continue;
        }
        // Pages finish with their last row; the sheets' file here.
        if (files == &sheets_) keep(image, image.files.front()->finish());
    }
    // Refused and failed images move too and replace an earlier good one, so the caller learns why
    // the last complete image gave no PNG.
    if (sheets_) keptSheets_ = std::move(sheets_);
    if (pages_) keptPages_ = std::move(pages_);
    // A moved-from optional still holds a value; without the reset, takesBands could stay true
    // after the image ended.
    sheets_.reset();
    pages_.reset();
}

MaybeFailure commitStreamedFiles(StreamedFiles& files) {
    for (const auto& file : files.files) {
        // Neither `refusal` nor `failure` is looked at here. A refused image has no files and
        // gives nullopt just as a full success does, so the caller has to read those fields
        // itself.
        if (MaybeFailure failure = file->commit()) return failure;
    }
    return std::nullopt;
}

}  // namespace fontsheet
