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
#include "driver/command_line.hpp"
#include "driver/font_input.hpp"
#include "driver/key_wait.hpp"
#include "driver/run_sequence.hpp"
#include "driver/standard_streams.hpp"
#include "driver/viewer.hpp"
#include "export/exports.hpp"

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
    Failure failure;
    std::unique_ptr<std::istream> font = openFont(options.fontPath, failure);
    if (!font) {
        tell(failure);
        return statusFailed;
    }
    if (!options.ignoredArguments.empty()) {
        tell(fontNote("only one font file is read; ignoring " + quotedList(options.ignoredArguments)));
    }
    createOutputFolders(options);
    RunRequest request;
    request.fontName = options.fontPath;
    if (!options.output.empty()) request.ddsImage = options.outputIsPng() ? std::filesystem::path{} : options.output;
    request.ddsImageNamed = !options.output.empty() && !options.outputIsPng();
    request.exports = exportRequestOf(options);
    const RunOutcome outcome = runSequence(*font, request);
    font.reset();

    flushReport();
    if (!options.noView) {
        const ImageToView image = imageToView(options, outcome);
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
