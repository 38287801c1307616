#include "driver/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

#include "driver/output_plan.hpp"
#include "fontsheet_version.hpp"

namespace fontsheet {
namespace {

// CLI11 says "--output: 1 required FILE missing"; the option's name is all a
// user needs.
std::string missingArgumentProblem(const std::string& message) {
    const std::size_t colon = message.find(':');
    if (colon == std::string::npos || colon == 0) return message;
    return "option " + message.substr(0, colon) + " needs a file name";
}

std::string lowercaseExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

bool hasPngExtension(const std::filesystem::path& path) { return lowercaseExtension(path) == ".png"; }

bool RunOptions::outputIsPng() const { return !output.empty() && hasPngExtension(output); }

std::string usageLine() { return "Usage: fontsheet [OPTIONS] FONTFILE"; }

std::string versionLine() { return std::string("fontsheet ") + programVersion; }

std::string helpText() {
    return usageLine() +
           "\n"
           "Prints a report of the font file's blocks, writes its glyph sheets to\n"
           "out.dds, opens the image in the desktop's viewer and waits for a key.\n"
           "A FONTFILE of - reads the font from standard input.\n"
           "\n"
           "Options (before or after FONTFILE; -- ends them):\n"
           "  -o, --output FILE  write the glyph sheets to FILE instead of out.dds:\n"
           "                     a PNG when FILE ends in .png, else a DDS image\n"
           "  -n, --no-view      do not open the image or wait for a key\n"
           "      --bmfont FILE  write a bitmap-font descriptor FILE (.fnt) and one\n"
           "                     PNG page per sheet beside it, NAME_0.png, NAME_1.png, ...\n"
           "      --layout FILE  write a PNG picture of the glyph layout to FILE\n"
           "  -h, --help         show this help and exit\n"
           "  -V, --version      show the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0  the run did all it was asked, whatever the font held\n"
           "  1  no FONTFILE, the font cannot be opened or read, the report or an\n"
           "     output could not be written, or an output asked for with an option\n"
           "     that the font cannot give\n"
           "  2  a usage error: an unknown option or a missing option argument\n";
}

CommandLine parseCommandLine(int argc, const char* const argv[]) {
    CommandLine result;
    RunOptions& options = result.options;
    CLI::App app{"", "fontsheet"};
    app.set_help_flag();  // our own --help text
    app.allow_extras(true);  // unknown options are reported below, in our words
    app.allow_windows_style_options(false);  // "/path/font.fsh" is a path on every system
    std::string output;
    std::string bmfont;
    std::string layout;
    bool help = false;
    bool version = false;
    std::vector<std::string> positionals;
    app.add_option("-o,--output", output)->type_name("FILE");
    app.add_option("--bmfont", bmfont)->type_name("FILE");
    app.add_option("--layout", layout)->type_name("FILE");
    app.add_flag("-n,--no-view", options.noView);
    app.add_flag("-h,--help", help);
    app.add_flag("-V,--version", version);
    app.add_option("FONTFILE", positionals);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& error) {
        result.action = CommandLineAction::usageError;
        result.problem = missingArgumentProblem(error.what());
        return result;
    } catch (const CLI::ParseError& error) {
        result.action = CommandLineAction::usageError;
        result.problem = error.what();
        return result;
    }
    for (const std::string& extra : app.remaining()) {
        if (extra == "--") continue;  // the end of the options
        result.action = CommandLineAction::usageError;
        result.problem = "unknown option '" + extra + "'";
        return result;
    }
    options.output = output;
    options.bmfont = bmfont;
    options.layout = layout;
    if (help) {
        result.action = CommandLineAction::help;
        return result;
    }
    if (version) {
        result.action = CommandLineAction::version;
        return result;
    }
    for (const auto& [name, value] : {std::pair{"--output", &output}, {"--bmfont", &bmfont}, {"--layout", &layout}}) {
        if (app.count(name) > 0 && value->empty()) {
            result.action = CommandLineAction::usageError;
            result.problem = std::string("option ") + name + " needs a file name, not an empty one";
            return result;
        }
    }
    if (std::string clash = findOutputClash(plannedOutputs(options)); !clash.empty()) {
        result.action = CommandLineAction::usageError;
        result.problem = std::move(clash);
        return result;
    }
    if (positionals.empty()) {
        result.action = CommandLineAction::noPath;
        return result;
    }
    options.fontPath = positionals.front();
    options.ignoredArguments.assign(positionals.begin() + 1, positionals.end());
    return result;
}

}  // namespace fontsheet
