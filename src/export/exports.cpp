/*
 * Takes the outputs beyond the DDS image from request to finished files. When constructed,
 * ExportSinks chooses who receives the decoded sheets: a streaming sink for the PNG and the bitmap
 * font, a store for the outputs that need whole sheets. Once the font has been read, finish writes
 * the requested outputs in turn, and each reports its own failure, so one that fails does not keep
 * the next from being tried.
 */
#include "export/exports.hpp"

#include "common/failure.hpp"
#include "export/bmfont_export.hpp"
#include "layout/layout_picture.hpp"
#include "png/png_file.hpp"

namespace fontsheet {
namespace {

void fail(const std::string& message) { tell(runFailure(message)); }

// Tells the failure, if any, with what became of the output.
bool told(MaybeFailure failure, const std::string& outcome = {}) {
    // The result is true when there was a failure, so callers stop on true, or negate it to report
    // success.
    if (!failure) return false;
    failure->message += outcome;
    tell(*failure);
    return true;
}

// The store's image for an output to `target`; nullptr, with the failure
// reported, when the font gave none that an image file can hold.
const PixelImage* sheetsFor(const std::filesystem::path& target, const SheetStore& store) {
    const std::string name = target.string();
    const PixelImage* image = store.image();
    if (image == nullptr) {
        // Without a refusal there is no reason to pass on; with one, the store's own message says
        // why it kept no image.
        if (!store.refusal())
            fail("no glyph sheets of a supported format to write to " + name);
        else
            fail("cannot write " + name + ": " + store.refusal()->message);
        return nullptr;
    }
    if (image->width == 0 || image->height == 0) {
        fail("the glyph sheets are " + std::to_string(image->width) + " by " + std::to_string(image->height) +
             " pixels, which no PNG can hold; " + name + " not written");
        return nullptr;
    }
    return image;
}

// The streamed files of the last complete image for an output to `target`;
// nullptr, with the failure reported, when the font gave none.
StreamedFiles* streamedFor(const std::filesystem::path& target, std::optional<StreamedFiles>& files) {
    const std::string name = target.string();
    if (!files) {
        fail("no glyph sheets of a supported format to write to " + name);
        return nullptr;
    }
    // A refusal ends the output here. `failure` is left for the callers to look at, since they
    // word the outcome themselves.
    if (!files->refusal.empty()) {
        fail(files->refusal + "; " + name + " not written");
        return nullptr;
    }
    return &*files;
}

bool writeSheetsPng(const std::filesystem::path& target, std::optional<StreamedFiles>& streamed) {
    StreamedFiles* files = streamedFor(target, streamed);
    if (files == nullptr) return false;
    MaybeFailure failure = files->failure;
    // Committed only if streaming went well, so an incomplete file never replaces the target.
    if (!failure) failure = commitStreamedFiles(*files);
    return !told(failure, "; " + target.string() + " left as it was");
}

void writeBmfontExport(const BmfontRequest& request, std::optional<StreamedFiles>& streamed, const FontContents& font) {
    StreamedFiles* pages = streamedFor(request.path, streamed);
    if (pages == nullptr) return;
    // No outcome text is added, because writeBmfont already ends its messages with what became of
    // the descriptor.
    told(writeBmfont(request, *pages, font));
}

void writeLayoutPicture(const std::filesystem::path& target, std::uint32_t scale, const SheetStore& store,
                        const FontContents& font) {
    const PixelImage* image = sheetsFor(target, store);
    if (image == nullptr) return;
    PixelImage picture;
    // Drawing fails before the target is touched, so the message ends differently from that of a
    // failed write below.
    if (told(renderLayoutPicture(*image, store.info(), font, scale, picture), "; " + target.string() + " not written"))
        return;
    told(writePngFile(target, picture, 0, picture.height), "; " + target.string() + " left as it was");
}

void writeHtmlPage(const std::filesystem::path& target, const LayoutPageContent& content, const SheetStore& store,
                   const FontContents& font) {
    const PixelImage* image = sheetsFor(target, store);
    if (image == nullptr) return;
    told(writeLayoutPage(target, *image, store.info(), font, content));
}

}  // namespace

bool ExportRequest::needsSheets() const {
    // Must cover every output the constructor gives a sink; one missing here would leave its sink
    // without sheets.
    return !png.empty() || !bmfont.empty() || !layout.empty() || !html.empty() || check;
}

// `request` has been moved from by the time `streamed_` is built, so that reads `request_`, which
// must stay declared before it.
ExportSinks::ExportSinks(ExportRequest request)
    : request_(std::move(request)), streamed_(request_.png, request_.bmfont, request_.bmfontOptions) {
    // The list points at members of this object, which is why the class cannot be copied.
    if (!request_.png.empty() || !request_.bmfont.empty()) sinks_.push_back(&streamed_);
    // The layout picture, the page and the check look at the whole sheets.
    if (!request_.layout.empty() || !request_.html.empty() || request_.check) sinks_.push_back(&store_);
}

ExportResult ExportSinks::finish(const FontContents& font) {
    ExportResult result;
    // `pngWritten` also stays false when no PNG was asked for.
    if (!request_.png.empty()) result.pngWritten = writeSheetsPng(request_.png, streamed_.sheets());
    if (!request_.bmfont.empty())
        writeBmfontExport(
            BmfontRequest{request_.bmfont, request_.faceName, request_.unicodeCodes, request_.bmfontOptions},
            streamed_.pages(), font);
    if (!request_.layout.empty()) writeLayoutPicture(request_.layout, request_.layoutScale, store_, font);
    if (!request_.html.empty()) writeHtmlPage(request_.html, request_.page, store_, font);
    return result;
}

}  // namespace fontsheet
