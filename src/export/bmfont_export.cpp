/*
 * Writes a bitmap font as a descriptor with its page images beside it. The page count, atlas
 * height and file names are checked against the descriptor's form first; then the descriptor is
 * built in memory, and files are put in place only if it has at least one character. Pages go
 * before the descriptor, so a descriptor that gets written names pages already in place. The check
 * and the build take page names and page count from the same helpers, and must keep doing so, or
 * the check would pass names other than those written.
 */
#include "export/bmfont_export.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "bmfont/bmfont_characters.hpp"
#include "bmfont/bmfont_descriptor.hpp"
#include "common/failure.hpp"
#include "files/folder_lock.hpp"
#include "files/replacement_file.hpp"
#include "files/text_file.hpp"
#include "glyphs/texture_format.hpp"

namespace fontsheet {
namespace {

// The descriptor holds names as UTF-8 on every system.
std::string utf8Of(const std::filesystem::path& path) {
    // In C++20 u8string gives char8_t units, which std::string does not accept directly, so they
    // are copied one by one. path.string() would not do, as on Windows it need not be UTF-8.
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

std::string charactersCounted(std::uint32_t count) {
    return std::to_string(count) + (count == 1 ? " character" : " characters");
}

// The pages' names as the descriptor gives them.
std::vector<std::string> pageFilesOf(const std::filesystem::path& descriptor, const DecodedImageInfo& info,
                                     const BmfontOptions& options) {
    std::vector<std::string> files;
    // Only the file name is kept, because the pages lie in the descriptor's own folder. The order
    // matters: a name's position is its page id.
    for (std::uint32_t page = 0; page < bmfontPageCount(info, options); ++page)
        files.push_back(utf8Of(bmfontPagePath(descriptor, page).filename()));
    return files;
}

// Besides building the descriptor it tells the notes on characters left out or without a width, so
// a second call for the same output would print them twice.
BmfontDescriptor descriptorOf(const BmfontRequest& request, const DecodedImageInfo& info, const FontContents& font) {
    const std::filesystem::path& descriptor = request.path;
    BmfontDescriptor text;
    text.face = request.faceName;
    text.unicode = request.unicodeCodes;
    text.cellHeight = info.grid.cellHeight();
    text.base = request.options.baseline;
    text.pageWidth = info.width;
    text.pageHeight = bmfontPageHeight(info, request.options);
    text.pageFiles = pageFilesOf(descriptor, info, request.options);
    if (bmfontAlphaInk(info, request.options))
        text.channels = BmfontChannels{bmfontChannelGlyph, bmfontChannelOne, bmfontChannelOne, bmfontChannelOne};

    const DescriptorCharacters characters = descriptorCharactersOf(font, info);
    const std::uint32_t unplaced = characters.leftOut;
    const std::uint32_t withoutWidthEntry = characters.withoutWidthEntry;
    // Keeps the ascending code order in which the characters were located.
    for (const PlacedCharacter& placed : characters.written)
        text.characters.push_back(bmfontCharacterOf(placed, info, request.options));
    const std::string name = descriptor.string();
    // The count joins two cases: characters that got no place on the sheets and those whose
    // rectangle crosses the edge of the page.
    if (unplaced > 0) {
        tell(fontNote(name + " leaves out " + charactersCounted(unplaced) +
                      (unplaced == 1 ? " whose rectangle is" : " whose rectangles are") + " not inside " +
                      (unplaced == 1 ? "its page" : "their pages")));
    }
    // Channels are still unset here only if bmfontAlphaInk declined, so alpha ink was asked for
    // but not applied.
    if (request.options.alphaInk && !text.channels) {
        // factsOf can give a null pointer for the format's code, hence the wording without a name.
        const TextureFormatFacts* format = factsOf(info.code);
        tell(fontNote(name + ": the sheets are " + std::string(format != nullptr ? format->name : "not grey") +
                      ", not grey, so --alpha-ink leaves their pages as they are"));
    }
    if (withoutWidthEntry > 0) {
        tell(fontNote(name + " gives " + charactersCounted(withoutWidthEntry) +
                      " width and advance 0: their glyphs have no width entry"));
    }
    return text;
}

}  // namespace

// For fonts/a.b.fnt and page 2 this gives fonts/a.b_2.png. The extension is appended, since
// replace_extension would take .b_2 for the old extension and cut it off.
std::filesystem::path bmfontPagePath(const std::filesystem::path& descriptor, std::uint32_t page) {
    std::filesystem::path name = descriptor.stem();
    name += '_';
    name += std::to_string(page);
    name += ".png";
    return descriptor.parent_path() / name;
}

// The binary form is reached only through an explicit option; no file name selects it.
BmfontForm bmfontFormOf(const std::filesystem::path& descriptor, const BmfontOptions& options) {
    if (options.form) return *options.form;
    std::string extension = descriptor.extension().string();
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char above 0x7f can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xml" ? BmfontForm::xml : BmfontForm::text;
}

std::uint32_t bmfontPageCount(const DecodedImageInfo& info, const BmfontOptions& options) {
    return options.atlas ? 1 : info.sheetCount;
}

MaybeFailure bmfontPagesProblem(const std::filesystem::path& descriptor, const DecodedImageInfo& info,
                                const BmfontOptions& options) {
    const std::string name = descriptor.string();
    // The height here is that of all sheets stacked. With sheets 1024 pixels tall, 63 of them make
    // 64512 and fit, while 64 make 65536, one too many.
    if (options.atlas && info.height > largestBmfontAtlasHeight) {
        return runFailure("the stacked sheets are " + std::to_string(info.height) + " pixels tall, more than the " +
                          std::to_string(largestBmfontAtlasHeight) + " a descriptor's coordinates hold; " + name +
                          " not written (without --atlas each sheet is a page of its own)");
    }
    if (bmfontPageCount(info, options) > largestBmfontPageCount) {
        return runFailure("the glyph block has " + std::to_string(info.sheetCount) + " sheets, more than the " +
                          std::to_string(largestBmfontPageCount) + " pages a bitmap font is written with; " + name +
                          " not written");
    }
    const std::string stem = utf8Of(descriptor.stem());
    const BmfontForm form = bmfontFormOf(descriptor, options);
    // Only what the pages determine is filled in, so this finds problems with the pages and not
    // with characters, which are not located yet. An empty string means there is no problem.
    if (form == BmfontForm::binary) {
        BmfontDescriptor pagesAlone;
        pagesAlone.cellHeight = info.grid.cellHeight();
        pagesAlone.pageFiles = pageFilesOf(descriptor, info, options);
        if (const std::string problem = bmfontBinaryProblem(pagesAlone); !problem.empty()) {
            return runFailure(problem + "; " + name + " not written");
        }
    }
    // Testing the stem is enough: the underscore, number and extension that bmfontPagePath adds
    // are plain characters that both forms can hold.
    if (form == BmfontForm::text && !isQuotable(stem)) {
        return runFailure("the pages of " + name +
                          " would have names with a quote, '=' or control character, which a descriptor cannot hold");
    }
    if (form == BmfontForm::xml && !isXmlText(stem)) {
        return runFailure("the pages of " + name +
                          " would have names with a control character or bytes that are not UTF-8, which XML "
                          "cannot hold");
    }
    return std::nullopt;
}

// Nothing on disk is replaced until the pages have passed their check and the descriptor is known
// to hold a character.
MaybeFailure writeBmfont(const BmfontRequest& request, StreamedFiles& pages, const FontContents& font) {
    const std::filesystem::path& descriptor = request.path;
    const std::string name = descriptor.string();
    const DecodedImageInfo& info = pages.info;
    if (MaybeFailure problem = bmfontPagesProblem(descriptor, info, request.options)) return problem;
    const BmfontDescriptor text = descriptorOf(request, info, font);
    if (text.characters.empty()) {
        return runFailure(
            "no character the maps give lies inside its page, and readers refuse a descriptor without "
            "characters; " +
            name + " not written");
    }
    // Starts from any failure met while the pages were streamed; in that case neither the lock nor
    // the commit is reached.
    MaybeFailure failure = pages.failure;
    if (!failure) {
        // Runs writing a bitmap font into this folder take turns, so that the
        // descriptor and its pages are always one run's.
        const FolderLock turn(descriptor.parent_path());
        // A failed commit skips the descriptor, so the old one is not replaced by one naming pages
        // that never arrived. The lock is held until both steps are done.
        failure = commitStreamedFiles(pages);
        if (!failure)
            failure = writeTextFile(descriptor, bmfontDescriptorText(text, bmfontFormOf(descriptor, request.options)));
    }
    if (failure) failure->message += "; " + name + " left as it was";
    return failure;
}

}  // namespace fontsheet
