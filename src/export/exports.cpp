#include "export/exports.hpp"

#include "common/failure.hpp"
#include "export/bmfont_export.hpp"
#include "export/layout_picture.hpp"
#include "export/png_file.hpp"

namespace fontsheet {
namespace {

void fail(const std::string& message) { tell(runFailure(message)); }

// Tells the failure, if any, with what became of the output.
bool told(MaybeFailure failure, const std::string& outcome = {}) {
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
        if (store.refusal().empty()) fail("no glyph sheets of a supported format to write to " + name);
        else fail("cannot write " + name + ": " + store.refusal());
        return nullptr;
    }
    if (image->width == 0 || image->height == 0) {
        fail("the glyph sheets are " + std::to_string(image->width) + " by " + std::to_string(image->height) +
             " pixels, which no PNG can hold; " + name + " not written");
        return nullptr;
    }
    return image;
}

bool writeSheetsPng(const std::filesystem::path& target, const SheetStore& store) {
    const PixelImage* image = sheetsFor(target, store);
    if (image == nullptr) return false;
    return !told(writePngFile(target, *image, 0, image->height), "; " + target.string() + " left as it was");
}

void writeBmfontExport(const BmfontRequest& request, const SheetStore& store) {
    const PixelImage* image = sheetsFor(request.path, store);
    if (image == nullptr) return;
    told(writeBmfont(request, *image, store.info()));
}

void writeLayoutPicture(const std::filesystem::path& target, std::uint32_t scale, const SheetStore& store) {
    const PixelImage* image = sheetsFor(target, store);
    if (image == nullptr) return;
    PixelImage picture;
    if (told(renderLayoutPicture(*image, store.info(), scale, picture), "; " + target.string() + " not written"))
        return;
    told(writePngFile(target, picture, 0, picture.height), "; " + target.string() + " left as it was");
}

void writeHtmlPage(const std::filesystem::path& target, const LayoutPageContent& content, const SheetStore& store) {
    const PixelImage* image = sheetsFor(target, store);
    if (image == nullptr) return;
    told(writeLayoutPage(target, *image, store.info(), store.info().layout, content));
}

}  // namespace

bool ExportRequest::needsSheets() const {
    return !png.empty() || !bmfont.empty() || !layout.empty() || !html.empty() || check;
}

ExportResult writeExports(const ExportRequest& request, const SheetStore& store) {
    ExportResult result;
    if (!request.png.empty()) result.pngWritten = writeSheetsPng(request.png, store);
    if (!request.bmfont.empty())
        writeBmfontExport(BmfontRequest{request.bmfont, request.faceName, request.unicodeCodes}, store);
    if (!request.layout.empty()) writeLayoutPicture(request.layout, request.layoutScale, store);
    if (!request.html.empty()) writeHtmlPage(request.html, request.page, store);
    return result;
}

}  // namespace fontsheet
