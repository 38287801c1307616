#pragma once
// The command line: options before or after the font's path, "--" ending
// them, "-" naming standard input.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bmfont/bmfont_descriptor.hpp"
#include "common/failure.hpp"

namespace fontsheet {

struct RunOptions {
    std::string fontPath;  // as given; "-" is standard input
    std::vector<std::string> ignoredArguments;  // positional arguments after the path
    std::filesystem::path output;  // -o: the glyph sheets go here instead of "out.dds"; empty: not given
    std::filesystem::path bmfont;  // --bmfont: descriptor path; empty: not given
    BmfontOptions bmfontOptions;  // --form, --atlas, --alpha-ink
    std::filesystem::path layout;  // --layout: picture path; empty: not given
    std::uint32_t layoutScale = 0;  // --layout-scale: picture pixels a sheet pixel; 0: the default
    std::filesystem::path html;  // --html: layout page path; empty: not given
    bool check = false;  // --check: the layout's findings on standard error
    bool info = false;  // --info: a summary of the font on standard output instead of the report
    bool noView = false;  // -n: neither viewer nor key wait
    bool unicodeCodes = false;  // --codes unicode: the font's character codes are Unicode
    std::filesystem::path importSource;  // --import: edited descriptor (pages beside it) or stacked PNG
    std::filesystem::path newFont;  // --write: the font written from FONTFILE and the import or the addition
    std::filesystem::path addSource;  // --add: a descriptor of any tool, or a TrueType/OpenType font
    std::string chars;  // --chars: characters to take from a TrueType font (UTF-8, or @FILE)
    std::uint32_t pixelSize = 0;  // --size: pixels to render a TrueType font at; 0: measured
    std::optional<std::uint32_t> inkColour;  // --ink: 0xRRGGBB
    std::optional<std::uint32_t> baseline;  // --baseline: rows from a cell's top to the baseline
    bool replace = false;  // --replace: characters the font has are redrawn

    bool outputIsPng() const;
};

enum class CommandLineAction { run, help, version, noPath, usageError };

struct CommandLine {
    CommandLineAction action = CommandLineAction::run;
    RunOptions options;
    MaybeFailure problem;  // for usageError, and noPath when it can say more: what is wrong, one line
};

CommandLine parseCommandLine(int argc, const char* const argv[]);

// "Usage: fontsheet [OPTIONS] FONTFILE"
std::string usageLine();
// The usage, every option and the exit statuses, for --help.
std::string helpText();
// "fontsheet VERSION"
std::string versionLine();

// Whether `path` names a PNG by its extension (".png" in any case).
bool hasPngExtension(const std::filesystem::path& path);

}  // namespace fontsheet
