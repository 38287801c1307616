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
#include "common/run_status.hpp"
#include "driver/block_walker.hpp"
#include "driver/command_line.hpp"
#include "driver/font_input.hpp"
#include "driver/interpreter_commands.hpp"
#include "driver/standard_streams.hpp"
#include "driver/viewer.hpp"
#include "export/exports.hpp"
#include "glyphs/decoded_sheets.hpp"
#include "glyphs/glyph_block_reader.hpp"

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
        printDiagnostic(std::string("cannot write to standard output: ") + std::strerror(error));
        return statusFailed;
    }
    return statusDone;
}

std::string quotedList(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words) list += (list.empty() ? "'" : " '") + word + "'";
    return list;
}

// The image this run wrote and the viewer should show, if any.
std::filesystem::path imageToView(const RunOptions& options, const ExportResult& exports) {
    if (options.outputIsPng()) return exports.pngWritten ? options.output : std::filesystem::path{};
    const DdsImageRecord& dds = ddsImageRecord();  // "out.dds" or the -o name
    return dds.written > 0 ? dds.path : std::filesystem::path{};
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

// Hands the decoded sheets to the outputs for the run's length.
class SheetsHandOffScope {
public:
    explicit SheetsHandOffScope(DecodedSheetsConsumer* consumer) { setDecodedSheetsConsumer(consumer); }
    ~SheetsHandOffScope() { setDecodedSheetsConsumer(nullptr); }
    SheetsHandOffScope(const SheetsHandOffScope&) = delete;
    SheetsHandOffScope& operator=(const SheetsHandOffScope&) = delete;
};

// An image asked for with -o that no glyph block gave is a failure, so that a
// script never takes a stale file for this font's.
void checkRequestedImage(const RunOptions& options) {
    if (options.output.empty() || options.outputIsPng()) return;
    const DdsImageRecord& dds = ddsImageRecord();
    if (dds.written == 0 && dds.failed == 0) {
        printDiagnostic("no glyph sheets of a supported format to write to " + options.output.string() +
                        "; it is left as it was");
        noteOutputFailure();
    }
}

// Outputs named on the command line may go to a folder that does not exist
// yet ("-o converted/a.png"); a folder that cannot be made is told when the
// output's file cannot be created.
void createOutputFolders(const RunOptions& options) {
    for (const std::filesystem::path* output : {&options.output, &options.bmfont, &options.layout}) {
        const std::filesystem::path folder = output->parent_path();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    }
}

int runOnFont(const RunOptions& options) {
    std::string failure;
    std::unique_ptr<std::istream> font = openFont(options.fontPath, failure);
    if (!font) {
        printDiagnostic(failure);
        return statusFailed;
    }
    if (!options.ignoredArguments.empty()) {
        printDiagnostic("only one font file is read; ignoring " + quotedList(options.ignoredArguments));
    }
    if (!options.output.empty()) setDdsImagePath(options.outputIsPng() ? std::filesystem::path{} : options.output);
    createOutputFolders(options);
    ExportSinks sinks(exportRequestOf(options));
    ExportResult exports;
    {
        const SheetsHandOffScope handOff(sinks.consumer());
        printText("reading ");
        printText(options.fontPath);
        endLine();
        walkBlocks(*font);
        checkRequestedImage(options);
        exports = sinks.finish();
    }
    font.reset();

    flushReport();
    if (!options.noView) {
        const std::filesystem::path image = imageToView(options, exports);
        if (!image.empty()) {
            // The default run hands the interpreter its fixed command; a name
            // the user gave never goes to an interpreter.
            if (options.output.empty()) {
                runInterpreterCommand("start out.dds");
            } else {
                openInViewer(image);
            }
        }
        // Standard input that held the font has no key left to give.
        if (options.fontPath != "-") runInterpreterCommand("pause");
    }
    finishReport();
    return anyOutputFailed() ? statusFailed : statusDone;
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
        std::cerr << usageLine() << '\n';
        return statusFailed;
    case CommandLineAction::run:
        break;
    }
    return runOnFont(commandLine.options);
}

}  // namespace fontsheet
