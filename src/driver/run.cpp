#include "driver/run.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "common/diagnostics.hpp"
#include "common/report_stream.hpp"
#include "common/run_status.hpp"
#include "driver/block_walker.hpp"
#include "driver/command_line.hpp"
#include "driver/interpreter_commands.hpp"
#include "driver/standard_streams.hpp"
#include "driver/viewer.hpp"
#include "export/exports.hpp"
#include "export/sheet_store.hpp"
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
    if (!std::cout) {
        printDiagnostic(std::string("cannot write to standard output: ") + std::strerror(errno));
        return statusFailed;
    }
    return statusDone;
}

std::unique_ptr<std::istream> openFont(const std::string& path, std::string& failure) {
    std::error_code ignored;
    // A directory opens on some systems but can never be read as a font.
    if (std::filesystem::is_directory(path, ignored)) {
        failure = "cannot open '" + path + "': " + std::strerror(EISDIR);
        return nullptr;
    }
    errno = 0;
    auto font = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
    if (!font->is_open()) {
        failure = "cannot open '" + path + "': " + (errno != 0 ? std::strerror(errno) : "unknown error");
        return nullptr;
    }
    return font;
}

std::string quotedList(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words) list += (list.empty() ? "'" : " '") + word + "'";
    return list;
}

// The image this run wrote and the viewer should show, if any.
std::filesystem::path imageToView(const RunOptions& options) {
    const DdsImageRecord& dds = ddsImageRecord();
    if (options.output.empty()) return dds.written > 0 ? dds.path : std::filesystem::path{};
    if (!options.outputIsPng()) return dds.written > 0 ? options.output : std::filesystem::path{};
    return {};
}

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

    printText("reading ");
    printText(options.fontPath);
    endLine();
    ExportRequest exports;
    if (options.outputIsPng()) exports.png = options.output;
    exports.bmfont = options.bmfont;
    exports.layout = options.layout;
    // The font's name without its extension; a font from standard input has none.
    if (options.fontPath != "-") exports.faceName = std::filesystem::path(options.fontPath).stem().string();
    SheetStore sheets;
    if (exports.needsSheets()) setDecodedSheetsConsumer(&sheets);
    walkBlocks(*font);
    setDecodedSheetsConsumer(nullptr);
    checkRequestedImage(options);
    font.reset();
    writeExports(exports, sheets);

    if (!options.noView) {
        const std::filesystem::path image = imageToView(options);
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
    return anyOutputFailed() ? statusFailed : statusDone;
}

}  // namespace

int runFontsheet(int argc, char* argv[]) {
    writeStandardStreamsUntranslated();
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
