#include "driver/run.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "common/diagnostics.hpp"
#include "common/failure.hpp"
#include "common/font_contents.hpp"
#include "common/report_stream.hpp"
#include "driver/block_walker.hpp"
#include "driver/command_line.hpp"
#include "driver/font_input.hpp"
#include "driver/key_wait.hpp"
#include "driver/output_plan.hpp"
#include "driver/run_sequence.hpp"
#include "driver/standard_streams.hpp"
#include "driver/viewer.hpp"
#include "export/exports.hpp"
#include "files/file_identity.hpp"
#include "files/interruption_cleanup.hpp"
#include "files/replacement_file.hpp"
#include "files/utf8_path.hpp"
#include "import/font_rewrite.hpp"
#include "import/glyph_sources.hpp"
#include "import/import_edits.hpp"
#include "sheets/sheet_store.hpp"

namespace fontsheet {
namespace {

constexpr int statusDone = 0;
constexpr int statusFailed = 1;
constexpr int statusUsage = 2;
constexpr int statusWarnings = 3;  // --check found warnings; the run itself did all it was asked

// Text meant for standard output outside the report (help, version).
int printToStandardOutput(const std::string& text) {
    std::cout << text;
    std::cout.flush();
    if (!std::cout || standardOutputWasClosed()) {
        const int error = standardOutputWasClosed() ? EBADF : errno;
        tell(runFailure("cannot write to standard output: " + systemReason(error)));
        return statusFailed;
    }
    return statusDone;
}

std::string quotedList(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words) list += (list.empty() ? "'" : " '") + word + "'";
    return list;
}

// The image this run wrote and the viewer should show, if any (an empty path).
ImageToView imageToView(const RunOptions& options, const RunOutcome& outcome) {
    ImageToView image;
    image.namedByUser = !options.output.empty();
    image.png = options.outputIsPng();
    if (image.png) {
        if (outcome.exports.pngWritten) image.path = options.output;
    } else if (const DdsImageRecord& dds = outcome.ddsImage; dds.written > 0) {
        image.path = dds.path;  // "out.dds" or the -o name
    }
    return image;
}

// The font's own name for the outputs that carry one: its file name without
// the extension.
std::string faceNameOf(const std::string& fontPath) {
    if (fontPath == "-") return "stdin";
    return utf8Path(fontPath).stem().string();
}

ExportRequest exportRequestOf(const RunOptions& options) {
    ExportRequest request;
    if (options.outputIsPng()) request.png = options.output;
    request.bmfont = options.bmfont;
    request.layout = options.layout;
    request.layoutScale = options.layoutScale;
    request.html = options.html;
    request.check = options.check;
    request.page.fontName = options.fontPath == "-" ? "standard input" : options.fontPath;
    request.faceName = faceNameOf(options.fontPath);
    request.unicodeCodes = options.unicodeCodes;
    request.bmfontOptions = options.bmfontOptions;
    request.bmfontOptions.baseline = options.baseline;
    return request;
}

std::string summaryOf(const RunOptions& options, const RewriteSummary& summary) {
    std::string text = options.newFont.string() + " written: " + std::to_string(summary.tilesChanged) + " of " +
                       std::to_string(summary.tileCount) + " tiles encoded anew, " +
                       std::to_string(summary.widthEntriesChanged) +
                       (summary.widthEntriesChanged == 1 ? " width entry" : " width entries") + " changed, " +
                       (summary.mapsReplaced ? "the map blocks replaced" : "the map blocks kept");
    if (summary.newSize != summary.oldSize) {
        text += "; it is " + std::to_string(summary.newSize) + " bytes, the font " + std::to_string(summary.oldSize) +
                " (its 32-byte file header is copied as it was; a program that keeps the file's length there "
                "may need it changed)";
    }
    return text;
}

// --add: the characters of the source the font lacks become new glyphs of
// the new font.
template <typename Fail>
int addCharacters(RunOptions& options, std::istream& font, const FontContents& contents, const SheetStore& sheets,
                  HeldFontNotes& fontNotes, const Fail& fail, std::unique_ptr<std::istream>& written,
                  const std::vector<std::uint32_t>& onlyCodes = {}) {
    GlyphSourceOptions sourceOptions;
    sourceOptions.onlyCodes = onlyCodes;
    sourceOptions.chars = options.chars;
    if (options.pixelSize > 0) sourceOptions.pixelSize = options.pixelSize;
    if (options.inkColour)
        sourceOptions.ink = RgbaPixel{static_cast<std::uint8_t>(*options.inkColour >> 16),
                                      static_cast<std::uint8_t>(*options.inkColour >> 8),
                                      static_cast<std::uint8_t>(*options.inkColour), 255};
    sourceOptions.baseline = options.baseline;
    // The new glyphs join the block whose sheets the run showed, on its grid.
    const GlyphLayout& layout = sheets.info().grid.layout();
    FontLooks looks = measureFontLooks(contents, layout, *sheets.image(), sourceOptions);
    if (!onlyCodes.empty()) looks.baselineHow = "the descriptor's base";
    Expected<GlyphSourceResult> source = readGlyphSource(options.addSource, layout, looks, sourceOptions);
    if (!source) return fail(source.failure().message);
    Expected<WrittenFont> grown = writeGrownFont(font, contents, sheets.info(), *sheets.image(), looks.ground,
                                                 source->glyphs, options.replace, options.newFont);
    if (!grown) return fail(grown.failure().message);
    written = std::move(grown->bytes);
    const RewriteSummary& summary = grown->summary;
    fontNotes.release();
    for (const std::string& note : source->notes) tell(fontNote(note));
    const std::string name = options.newFont.string();
    for (const std::string& note : summary.notes) tell(fontNote(name + ": " + note));
    std::string text = name + " written: " + std::to_string(summary.glyphsAdded) +
                       (summary.glyphsAdded == 1 ? " glyph" : " glyphs") + " added";
    if (summary.sheetsAdded > 0)
        text +=
            " (" + std::to_string(summary.sheetsAdded) + (summary.sheetsAdded == 1 ? " sheet" : " sheets") + " more)";
    if (summary.glyphsRedrawn > 0) text += ", " + std::to_string(summary.glyphsRedrawn) + " redrawn";
    if (summary.glyphsAdded + summary.glyphsRedrawn > 0)
        text += ", on the baseline " + std::to_string(looks.baseline) + " rows below a cell's top (" +
                looks.baselineHow + ")";
    tell(fontNote(text));
    // The new font's bitmap-font export says the baseline the glyphs stand on.
    if (onlyCodes.empty()) options.baseline = looks.baseline;
    return statusDone;
}

// The font and the import's file given in each other's places, or either in
// the place of the other kind: what their contents say, or empty.
std::string importArgumentMixup(const RunOptions& options) {
    const std::string fontKind = options.fontPath == "-" ? "" : fileKindByContent(utf8Path(options.fontPath));
    const std::string importKind = fileKindByContent(options.importSource);
    const std::string order = ": the font to edit goes last, its edited descriptor or sheets after --import";
    const bool fontIsNot = !fontKind.empty() && fontKind != "a font file";
    const bool importIsFont = importKind == "a font file";
    if (fontIsNot && importIsFont) {
        return options.fontPath + " looks like " + fontKind + " and the import file " + options.importSource.string() +
               " like a font file" + order;
    }
    if (fontIsNot) return options.fontPath + " looks like " + fontKind + ", not a font file" + order;
    if (importIsFont) {
        return "the import file " + options.importSource.string() +
               " looks like a font file, not a bitmap-font descriptor or a PNG of the sheets" + order;
    }
    return {};
}

// An import whose descriptor has char lines for codes the font lacks: the
// other edits are written first, in memory, and that font then grows by the
// new characters, as --add grows a font.
template <typename Fail>
int importWithNewCodes(const RunOptions& options, std::istream& font, const DecodedImageInfo& sheets,
                       const ImportEdits& edits, HeldFontNotes& fontNotes, const Fail& fail,
                       std::unique_ptr<std::istream>& written) {
    std::stringstream edited(std::ios::in | std::ios::out | std::ios::binary);
    const Expected<RewriteSummary> summary = writeImportedFont(font, sheets, edits, edited);
    if (!summary) return fail(summary.failure().message);
    SheetStore editedSheets;
    FontContents editedContents;
    {
        const SilentReport silent;
        HeldFontNotes notesAgain;
        const FontNoteHold hold(notesAgain);
        edited.clear();
        edited.seekg(0);
        SheetSink* const sinks[] = {&editedSheets};
        walkBlocks(edited, editedContents, sinks);
    }
    if (editedSheets.image() == nullptr) return fail("the edited font's sheets could not be read again");
    RunOptions adding = options;  // the new font's outputs keep the run's own baseline
    adding.addSource = options.importSource;
    adding.baseline = edits.descriptorBase;
    for (const std::string& note : summary->editNotes) tell(fontNote(note));
    for (const std::string& note : summary->notes) tell(fontNote(options.newFont.string() + ": " + note));
    return addCharacters(adding, edited, editedContents, editedSheets, fontNotes, fail, written, edits.newCodes);
}

// Reads the font, the edits and writes the new font; the report of this walk
// is not printed and no image is written. The status of a failed import, or
// statusDone with the new font as written in `written`.
int writeNewFont(RunOptions& options, std::unique_ptr<std::istream>& written) {
    Expected<FontStream> opened = openFont(options.fontPath);
    if (!opened) {
        tell(opened.failure());
        return statusFailed;
    }
    std::unique_ptr<std::istream> font = std::move(*opened);
    if (const std::string mixup = options.importSource.empty() ? std::string{} : importArgumentMixup(options);
        !mixup.empty()) {
        tell(runFailure(mixup + "; " + options.newFont.string() + " not written"));
        return statusFailed;
    }
    // The sheets' pixels are kept only for --add, which measures the font's
    // glyphs and grows the sheets in memory; an import compares its pages
    // with the payload as it writes the new font.
    const bool adding = !options.addSource.empty();
    SheetStore sheets;
    LastSheets lastSheets;
    FontContents contents;
    // The new font's walk tells the notes on this font again; they are
    // printed here only when no such walk follows.
    HeldFontNotes fontNotes;
    {
        // The run's report is the new font's.
        const SilentReport silent;
        const FontNoteHold hold(fontNotes);
        SheetSink* const sinks[] = {adding ? static_cast<SheetSink*>(&sheets) : &lastSheets};
        walkBlocks(*font, contents, sinks);
    }
    const auto fail = [&](const std::string& message) {
        fontNotes.release();
        tell(runFailure(message + "; " + options.newFont.string() + " not written"));
        return statusFailed;
    };
    // The rest of the run reads the new font, which the replacement files then
    // protect: no output may take the font read here.
    const FileIdentity readFont = options.fontPath == "-" ? FileIdentity{} : identityOf(utf8Path(options.fontPath));
    for (const std::filesystem::path* output : {&options.output, &options.bmfont, &options.layout, &options.html}) {
        if (!output->empty() && sameFile(identityOf(*output), readFont))
            return fail("the output " + output->string() + " is the font being read");
    }
    if (adding && sheets.image() == nullptr) {
        return fail(!sheets.refusal()
                        ? "the font has no glyph sheets of a supported format to import into"
                        : "the font's glyph sheets cannot be imported into: " + sheets.refusal()->message);
    }
    if (!adding && !lastSheets.any()) return fail("the font has no glyph sheets of a supported format to import into");
    const DecodedImageInfo& info = adding ? sheets.info() : lastSheets.info();
    if (adding) return addCharacters(options, *font, contents, sheets, fontNotes, fail, written);
    const Expected<ImportEdits> read =
        readImportEdits(options.importSource, contents, info, faceNameOf(options.fontPath));
    if (!read) return fail(read.failure().message);
    const ImportEdits& edits = *read;
    for (const std::string& note : edits.notes) tell(fontNote(note));
    if (!edits.newCodes.empty()) return importWithNewCodes(options, *font, info, edits, fontNotes, fail, written);
    Expected<WrittenFont> newFont = writeImportedFont(*font, info, edits, options.newFont);
    if (!newFont) return fail(newFont.failure().message);
    written = std::move(newFont->bytes);
    const RewriteSummary& summary = newFont->summary;
    for (const std::string& note : summary.editNotes) tell(fontNote(note));
    for (const std::string& note : summary.notes) tell(fontNote(options.newFont.string() + ": " + note));
    tell(fontNote(summaryOf(options, summary)));
    return statusDone;
}

int runOnFont(const RunOptions& givenOptions) {
    RunOptions options = givenOptions;
    std::unique_ptr<std::istream> font;
    if (!options.importSource.empty() || !options.addSource.empty()) {
        if (const int status = writeNewFont(options, font); status != statusDone) return status;
        // The run goes on with the new font as this run wrote it, never read
        // back from its name: its report, its images. No output may replace it.
        options.fontPath = options.newFont.string();
        protectFromReplacement(options.newFont);
    } else {
        Expected<FontStream> opened = openFont(options.fontPath);
        if (!opened) {
            tell(opened.failure());
            return statusFailed;
        }
        font = std::move(*opened);
    }
    if (!options.ignoredArguments.empty()) {
        tell(fontNote("only one font file is read; ignoring " + quotedList(options.ignoredArguments)));
    }
    const std::filesystem::path sheetImage = sheetImageOf(options);
    RunRequest request;
    request.fontName = options.fontPath;
    request.ddsImage = options.outputIsPng() ? std::filesystem::path{} : sheetImage;
    request.ddsImageNamed = !options.output.empty() && !options.outputIsPng();
    request.summary = options.info;
    request.exports = exportRequestOf(options);
    const RunOutcome outcome = runSequence(*font, request);
    font.reset();

    flushReport();
    // A run that writes no image has nothing to show and nothing to wait for.
    if (!options.noView && !sheetImage.empty()) {
        // Standard input that held the font has no key left to give.
        const bool keyWait = givenOptions.fontPath != "-" && keyWaitWillRun();
        ImageToView image = imageToView(options, outcome);
        image.keyWaitFollows = keyWait;
        if (!image.path.empty()) openInViewer(image);
        if (keyWait) waitForKeyPress();
    }
    finishReport();
    if (anyRunFailure()) return statusFailed;
    return outcome.warnings > 0 ? statusWarnings : statusDone;
}

}  // namespace

int runFontsheet(int argc, char* argv[]) {
    writeStandardStreamsUntranslated();
    prepareStandardStreams();
    installInterruptionHandlers();
    setSignalCleanupHook(restoreTerminal);
    std::ios::sync_with_stdio(false);
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
    case CommandLineAction::help:
        return printToStandardOutput(helpText());
    case CommandLineAction::version:
        return printToStandardOutput(versionLine() + "\n");
    case CommandLineAction::usageError:
        printDiagnostic(commandLine.problem->message);
        std::cerr << usageLine() << '\n';
        return statusUsage;
    case CommandLineAction::noPath:
        if (commandLine.problem) printDiagnostic(commandLine.problem->message);
        std::cerr << usageLine() << "\nTry 'fontsheet --help'\n";
        return statusFailed;
    case CommandLineAction::run:
        break;
    }
    return runOnFont(commandLine.options);
}

}  // namespace fontsheet
