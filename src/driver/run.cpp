#include "driver/run.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "common/diagnostics.hpp"
#include "common/interruption_cleanup.hpp"
#include "common/report_stream.hpp"
#include "common/failure.hpp"
#include "driver/block_walker.hpp"
#include "driver/command_line.hpp"
#include "driver/font_input.hpp"
#include "driver/key_wait.hpp"
#include "driver/standard_streams.hpp"
#include "driver/viewer.hpp"
#include "export/exports.hpp"
#include "export/sheet_store.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_block_reader.hpp"
#include "maps/code_map_registry.hpp"

namespace fontsheet {
namespace {

constexpr int statusDone = 0;
constexpr int statusFailed = 1;
constexpr int statusUsage = 2;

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
ImageToView imageToView(const RunOptions& options, const ExportResult& exports) {
    ImageToView image;
    image.namedByUser = !options.output.empty();
    image.png = options.outputIsPng();
    if (image.png) {
        if (exports.pngWritten) image.path = options.output;
    } else if (const DdsImageRecord& dds = ddsImageRecord(); dds.written > 0) {
        image.path = dds.path;  // "out.dds" or the -o name
    }
    return image;
}

// The font's own name for the outputs that carry one: its file name without
// the extension.
std::string faceNameOf(const std::string& fontPath) {
    if (fontPath == "-") return "stdin";
    return std::filesystem::path(fontPath).stem().string();
}

ExportRequest exportRequestOf(const RunOptions& options) {
    ExportRequest request;
    if (options.outputIsPng()) request.png = options.output;
    request.bmfont = options.bmfont;
    request.layout = options.layout;
    request.layoutScale = options.layoutScale;
    request.faceName = faceNameOf(options.fontPath);
    request.unicodeCodes = options.unicodeCodes;
    return request;
}

// Hands the decoded sheets to a store for the run's length.
class SheetStoreScope {
public:
    explicit SheetStoreScope(SheetStore* store) { setDecodedSheetsConsumer(store); }
    ~SheetStoreScope() { setDecodedSheetsConsumer(nullptr); }
    SheetStoreScope(const SheetStoreScope&) = delete;
    SheetStoreScope& operator=(const SheetStoreScope&) = delete;
};

// An image asked for with -o that no glyph block gave is a failure, so that a
// script never takes a stale file for this font's.
void checkRequestedImage(const RunOptions& options) {
    if (options.output.empty() || options.outputIsPng()) return;
    const DdsImageRecord& dds = ddsImageRecord();
    if (dds.written == 0 && dds.failed == 0) {
        tell(runFailure("no glyph sheets of a supported format to write to " + options.output.string() +
                        "; it is left as it was"));
    }
}

// A file that is no font, or a font that no code can be looked up in, still
// gives its report and status 0; standard error says why it is empty.
void tellWhatTheFontLacks(const std::string& fontPath, std::size_t knownBlocks) {
    if (knownBlocks == 0) {
        const std::string source = fontPath == "-" ? "standard input" : "'" + fontPath + "'";
        printDiagnostic(source + " holds no INF1, WID1, GLY1 or MAP1 block: is it a font file?");
    } else if (codeMapRegistry.mapCount() == 0) {
        printDiagnostic("no character map: no code has a glyph");
    }
}

int runOnFont(const RunOptions& options) {
    Failure failure;
    std::unique_ptr<std::istream> font = openFont(options.fontPath, failure);
    if (!font) {
        tell(failure);
        return statusFailed;
    }
    if (!options.ignoredArguments.empty()) {
        tell(fontNote("only one font file is read; ignoring " + quotedList(options.ignoredArguments)));
    }
    if (!options.output.empty()) setDdsImagePath(options.outputIsPng() ? std::filesystem::path{} : options.output);
    const ExportRequest request = exportRequestOf(options);
    SheetStore sheets;
    ExportResult exports;
    {
        const SheetStoreScope handOff(request.needsSheets() ? &sheets : nullptr);
        printText("reading ");
        printText(options.fontPath);
        endLine();
        tellWhatTheFontLacks(options.fontPath, walkBlocks(*font));
        checkRequestedImage(options);
        exports = writeExports(request, sheets);
    }
    font.reset();

    flushReport();
    if (!options.noView) {
        const ImageToView image = imageToView(options, exports);
        if (!image.path.empty()) openInViewer(image);
        // Standard input that held the font has no key left to give.
        if (options.fontPath != "-") waitForKeyPress();
    }
    finishReport();
    return anyRunFailure() ? statusFailed : statusDone;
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
        printDiagnostic(commandLine.problem);
        std::cerr << usageLine() << '\n';
        return statusUsage;
    case CommandLineAction::noPath:
        if (!commandLine.problem.empty()) printDiagnostic(commandLine.problem);
        std::cerr << usageLine() << "\nTry 'fontsheet --help'\n";
        return statusFailed;
    case CommandLineAction::run:
        break;
    }
    return runOnFont(commandLine.options);
}

}  // namespace fontsheet
