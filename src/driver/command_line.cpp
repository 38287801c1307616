/*
 * Turns the program's arguments into a CommandLine: an action, the run's options and, when
 * something is refused, the message for it. CLI11 splits the arguments into text values; the
 * helpers here then check the values, most of them returning either a refusal or nothing, and
 * store what they accept in RunOptions. parseCommandLine calls them in a fixed order and returns
 * at the first refusal, so a user sees one problem at a time. Checks of single options come before
 * the comparison of all planned outputs, and the missing font file is reported last.
 */
#include "driver/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "driver/output_plan.hpp"
#include "layout/layout_picture.hpp"
#include "files/utf8_path.hpp"
#include "fontsheet_version.hpp"

namespace fontsheet {
namespace {

// CLI11 says "--output: 1 required FILE missing"; the option's name is all a
// user needs.
Failure missingArgumentProblem(const std::string& message) {
    // The option's name is what stands before the colon: "--output: 1 required FILE missing" is
    // cut at index 8. A message with no colon, or one that starts with it, names no option and is
    // passed on unchanged.
    const std::size_t colon = message.find(':');
    if (colon == std::string::npos || colon == 0) return runFailure(message);
    const std::string option = message.substr(0, colon);
    if (option == "--codes") return runFailure("option --codes needs font or unicode");
    if (option == "--form") return runFailure("option --form needs text, xml or binary");
    return runFailure("option " + option + (option == "--layout-scale" ? " needs a number" : " needs a file name"));
}

std::string lowercaseExtension(const std::filesystem::path& path) {
    // Gives the extension with its dot, "Sheet.PNG" becoming ".png", and an empty string for a
    // name without one. A name that is nothing but ".png" also counts as having no extension, by
    // the rules of std::filesystem.
    std::string extension = path.extension().string();
    // std::tolower is defined only for unsigned char values and EOF, so the lambda's parameter
    // type matters for bytes above 0x7f.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Reads --layout-scale into `options`; the refusal, or nothing.
MaybeFailure layoutScaleProblem(const std::string& text, RunOptions& options) {
    if (options.layout.empty()) return runFailure("option --layout-scale needs --layout FILE");
    // At most two digits, so std::stoi can neither throw nor overflow. Anything else becomes 0,
    // which the range check below refuses with the same message: "", "-3", "2x" and "100" all end
    // there, while "07" is taken as 7.
    const bool digits = !text.empty() && text.size() <= 2 &&
                        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    const int scale = digits ? std::stoi(text) : 0;
    if (scale < 1 || scale > static_cast<int>(largestLayoutScale))
        return runFailure("option --layout-scale needs a whole number from 1 to " + std::to_string(largestLayoutScale) +
               ", not '" + text + "'");
    options.layoutScale = static_cast<std::uint32_t>(scale);
    return {};
}

// --import and --write go together; the new font is a file, never standard
// output, which carries the report.
MaybeFailure importProblem(bool importGiven, bool addGiven, bool writeGiven, const std::string& newFont) {
    // Once the first four checks have passed, either none of the three options was given, or
    // --write together with exactly one of --import and --add. The pair --import and --add comes
    // first, so that it is named even when --write is missing too.
    if (importGiven && addGiven) return runFailure("options --import and --add are not given together");
    if (importGiven && !writeGiven) return runFailure("option --import needs --write NEWFONT, the font file to write");
    if (addGiven && !writeGiven) return runFailure("option --add needs --write NEWFONT, the font file to write");
    if (writeGiven && !importGiven && !addGiven)
        return runFailure("option --write needs --import FILE, the edited descriptor or sheets");
    // Compared with the text as typed; without --write the text is empty and passes.
    if (newFont == "-") return runFailure("option --write needs a file name; standard output carries the report");
    return {};
}

// A whole number from `least` to `most`, or nothing.
std::optional<std::uint32_t> wholeNumber(const std::string& text, std::uint32_t least, std::uint32_t most) {
    std::uint32_t value = 0;
    // std::from_chars takes no blanks and no plus sign, and no minus sign for an unsigned type. It
    // reports a number too large for 32 bits as an error instead of wrapping it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be the end of the text, or "12px" would pass as 12. Both bounds are included:
    // with 1 and 1024, "1024" is taken and "0" and "1025" are not.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

// The options of --add: each needs it, and takes what it says.
MaybeFailure additionProblem(const CLI::App& app, const std::string& size, const std::string& ink,
                            const std::string& baseline, RunOptions& options) {
    // Asks whether the option was given, not what it holds, so an option with an empty value is
    // refused here as well.
    for (const char* name : {"--chars", "--size", "--ink", "--replace"}) {
        if (app.count(name) > 0 && app.count("--add") == 0) return runFailure(std::string("option ") + name + " needs --add SOURCE");
    }
    // Kept out of the loop above because --bmfont uses the baseline too, so either of the two
    // options is enough.
    if (app.count("--baseline") > 0 && app.count("--add") == 0 && app.count("--bmfont") == 0)
        return runFailure("option --baseline needs --add SOURCE or --bmfont FILE");
    // CLI11 has already stored the text in options.chars; only the count tells an empty text that
    // was given from an option left out.
    if (app.count("--chars") > 0 && options.chars.empty()) return runFailure("option --chars needs characters, not an empty text");
    if (app.count("--size") > 0) {
        const std::optional<std::uint32_t> value = wholeNumber(size, 1, 1024);
        if (!value) return runFailure("option --size needs a whole number of pixels from 1 to 1024, not '" + size + "'");
        options.pixelSize = *value;
    }
    if (app.count("--ink") > 0) {
        std::uint32_t colour = 0;
        const auto [end, error] = std::from_chars(ink.data(), ink.data() + ink.size(), colour, 16);
        // Six characters, all of them used up as hexadecimal digits: "ff8000" gives 0xff8000 with
        // red in the highest byte. "fff" fails on its length, and "0xff00" because base 16 in
        // std::from_chars knows no prefix and stops at the x.
        if (ink.size() != 6 || error != std::errc{} || end != ink.data() + ink.size())
            return runFailure("option --ink needs a colour of six hexadecimal digits RRGGBB, not '" + ink + "'");
        options.inkColour = colour;
    }
    if (app.count("--baseline") > 0) {
        // The optional is stored as it comes, since row 0 is a valid baseline and must stay
        // distinct from none given. The refusal below therefore tests for a missing value, not for
        // zero.
        options.baseline = wholeNumber(baseline, 0, 65535);
        if (!options.baseline) return runFailure("option --baseline needs a whole number of rows from 0 to 65535, not '" +
                                      baseline + "'");
    }
    return {};
}

// The formats whose extensions make a promise about a file's contents. A
// name ending in another extension, or in none (a device, /dev/fd/3), makes
// none.
struct KnownFormat {
    // With its dot and in lower case, as lowercaseExtension gives it; an entry in capitals would
    // never match.
    const char* extension;
    // Carries its article, since it is put into the message right after "names".
    const char* kind;
};
constexpr KnownFormat knownFormats[] = {
    {".dds", "a DDS image"},
    {".png", "a PNG image"},
    {".jpg", "a JPEG image"},
    {".jpeg", "a JPEG image"},
    {".gif", "a GIF image"},
    {".bmp", "a BMP image"},
    {".tga", "a TGA image"},
    {".tif", "a TIFF image"},
    {".tiff", "a TIFF image"},
    {".webp", "a WebP image"},
    {".fnt", "a bitmap-font descriptor"},
    {".xml", "an XML document"},
    {".html", "an HTML page"},
    {".htm", "an HTML page"},
    {".json", "a JSON document"},
};

// What each output option writes and the known extensions it takes.
struct OutputNaming {
    // The long name, spelled as parseCommandLine passes it to outputNameProblem.
    const char* option;
    // Follows the word "writes" in the refusal.
    const char* writes;
    // Each one listed here should also stand in knownFormats, as a name with an unlisted extension
    // is accepted before this list is looked at. Empty means that the option takes no known format
    // at all.
    std::vector<const char*> extensions;
};
// One row for each option that parseCommandLine hands to outputNameProblem; a new output option
// needs its row here before it joins that loop.
const OutputNaming outputNamings[] = {
    {"--output", "a DDS image, or a PNG one", {".dds", ".png"}},
    {"--bmfont", "a bitmap-font descriptor, or its XML form", {".fnt", ".xml"}},
    {"--layout", "a PNG picture", {".png"}},
    {"--html", "an HTML page", {".html", ".htm"}},
    {"--write", "a font file", {}},
};

// Names a file in a known format that `option` does not write: nothing when
// the name makes no such promise.
MaybeFailure outputNameProblem(const std::string& option, const std::filesystem::path& name) {
    // For --output and "x.jpg", the extension is found among the known formats, is missing from
    // the row's .dds and .png, and the refusal ends in ".dds or .png". "x.fsh" is in no known
    // format and passes at once, as does an empty name.
    const std::string extension = lowercaseExtension(name);
    const auto format = std::find_if(std::begin(knownFormats), std::end(knownFormats),
                                     [&](const KnownFormat& known) { return extension == known.extension; });
    if (format == std::end(knownFormats)) return {};
    // The row is used without comparing it with the end of the table, so `option` must be one of
    // the names in outputNamings.
    const auto naming = std::find_if(std::begin(outputNamings), std::end(outputNamings),
                                     [&](const OutputNaming& row) { return option == row.option; });
    for (const char* taken : naming->extensions)
        if (extension == taken) return {};
    // Joins the extensions with " or "; for --write nothing is joined, and the message speaks of
    // the font's own extension instead.
    std::string takes;
    for (std::size_t index = 0; index < naming->extensions.size(); ++index)
        takes += std::string(index == 0 ? "" : " or ") + naming->extensions[index];
    return runFailure("option " + option + ": '" + name.string() + "' names " + format->kind + ", but " + option + " writes " +
           naming->writes + "; it takes a name ending in " +
           (takes.empty() ? "the font's own extension, such as .fsh" : takes));
}

// --form, --atlas and --alpha-ink shape the bitmap font: each needs --bmfont,
// --form takes one of the descriptor's forms, and only the XML form takes a
// name ending in .xml. Reads --form into `options`; the refusal, or nothing.
MaybeFailure bmfontOptionsProblem(const CLI::App& app, const std::string& form, const std::filesystem::path& bmfont,
                                 BmfontOptions& options) {
    // An empty `bmfont` stands for the option not given; parseCommandLine has already refused an
    // empty name typed by the user.
    for (const char* option : {"--form", "--atlas", "--alpha-ink"}) {
        if (app.count(option) > 0 && bmfont.empty()) return runFailure(std::string("option ") + option + " needs --bmfont FILE");
    }
    // Without --form the field options.form is left untouched, and the name's extension is not
    // checked against a form.
    if (app.count("--form") == 0) return {};
    static constexpr std::pair<const char*, BmfontForm> forms[] = {
        {"text", BmfontForm::text}, {"xml", BmfontForm::xml}, {"binary", BmfontForm::binary}};
    const auto chosen =
        std::find_if(std::begin(forms), std::end(forms), [&](const auto& row) { return form == row.first; });
    if (chosen == std::end(forms)) return runFailure("option --form takes text, xml or binary, not '" + form + "'");
    options.form = chosen->second;
    // The rule works one way only: --form text with "a.xml" is refused, while --form xml with
    // "a.fnt" is accepted.
    if (chosen->second != BmfontForm::xml && lowercaseExtension(bmfont) == ".xml") {
        return runFailure("option --form " + form + ": '" + bmfont.string() + "' names an XML document; the " + form +
               " form takes a name ending in .fnt");
    }
    return {};
}

// With no font path, the last argument was likely meant as one but went to an
// option ("-o font.fsh"); the message names what came last.
MaybeFailure noPathProblem(const CLI::App& app, int argc, const char* const argv[]) {
    // A call with no arguments at all is no mistake to explain: the action is still noPath, but
    // without a message.
    if (argc < 2) return {};
    std::string last = argv[argc - 1];
    // From three entries on, the last argument may be the value of the one before it. For
    // "fontsheet -o font.fsh", `before` is "-o" and the message quotes "-o font.fsh"; for
    // "fontsheet -n" it quotes just "-n".
    if (argc > 2) {
        const std::string before = argv[argc - 2];
        for (const CLI::Option* option : app.get_options()) {
            // Flags expect no value and are passed over, so the argument after one is quoted
            // alone. check_name knows both the short and the long spelling of an option.
            if (option->get_items_expected_min() > 0 && !option->get_positional() && option->check_name(before)) {
                last = before + " " + last;
                break;
            }
        }
    }
    return runFailure("no font file was given after '" + last + "'");
}

}  // namespace

// Capitals do not matter: "SHEET.PNG" counts as well.
bool hasPngExtension(const std::filesystem::path& path) { return lowercaseExtension(path) == ".png"; }

// An empty output means that -o was not given, which is never a PNG.
bool RunOptions::outputIsPng() const { return !output.empty() && hasPngExtension(output); }

// Also the first line of helpText, so the two cannot differ.
std::string usageLine() { return "Usage: fontsheet [OPTIONS] FONTFILE"; }

std::string versionLine() { return std::string("fontsheet ") + programVersion; }

// One literal, joined by the compiler from its lines. The limits and defaults in it are typed by
// hand: the 1 to 64 of --layout-scale has to follow largestLayoutScale, from which
// layoutScaleProblem takes the limit, and the KIND words must match those tested in this file.
std::string helpText() {
    return usageLine() +
           "\n"
           "Prints a report of the font file's blocks, writes its glyph sheets to\n"
           "out.dds, opens the image in the desktop's viewer and, when standard\n"
           "input, output and error are all a terminal, waits for a key.\n"
           "A run given another output (--bmfont, --layout, --html, --write),\n"
           "--check or --info writes the glyph sheets only where -o names a file;\n"
           "a run that writes no image opens no viewer and waits for no key.\n"
           "A FONTFILE of - reads the font from standard input.\n"
           "\n"
           "Options (before or after FONTFILE; -- ends them):\n"
           "  -o, --output FILE  write the glyph sheets to FILE instead of out.dds:\n"
           "                     a PNG when FILE ends in .png, else a DDS image\n"
           "  -n, --no-view      do not open the image or wait for a key\n"
           "      --bmfont FILE  write a bitmap-font descriptor FILE (.fnt) and one\n"
           "                     PNG page per sheet beside it, NAME_0.png, NAME_1.png,\n"
           "                     ..., where NAME is FILE without its extension\n"
           "                     (the XML form when FILE ends in .xml)\n"
           "      --form KIND    with --bmfont: the descriptor's form, text, xml or\n"
           "                     binary (default: xml for FILE ending in .xml, else text)\n"
           "      --atlas        with --bmfont: one page, NAME_0.png, of all the sheets\n"
           "                     stacked (as -o NAME.png writes them)\n"
           "      --alpha-ink    with --bmfont: grey (I4, I8) pages as white ink whose\n"
           "                     alpha is the grey, as text engines draw glyphs\n"
           "      --codes KIND   the character codes of the bitmap font are the\n"
           "                     font's own (font, the default) or Unicode (unicode);\n"
           "                     --check and --html then write them as U+0041\n"
           "      --layout FILE  write a PNG picture of the glyph layout to FILE\n"
           "      --layout-scale N\n"
           "                     draw the picture N times the sheets' size (1 to 64;\n"
           "                     default: a cell about 32 pixels, from 3 to 16)\n"
           "      --check        check the layout: after the report, one line per finding\n"
           "                     on standard error, \"FONTFILE: warning: ...\" or \"note:\",\n"
           "                     and a count line; status 3 when there are warnings\n"
           "      --html FILE    write the layout as one self-contained HTML page to FILE\n"
           "      --info         print a summary of the font instead of the report: one\n"
           "                     \"key: value\" line each for its format, cell size,\n"
           "                     grid, sheets, glyphs, widths, maps, codes and the A\n"
           "      --import FILE  read edits of FONTFILE from FILE: a bitmap-font\n"
           "                     descriptor with its pages beside it (as --bmfont\n"
           "                     writes them) or one PNG of the stacked sheets (as\n"
           "                     -o NAME.png writes it); needs --write\n"
           "      --write NEWFONT\n"
           "                     write NEWFONT: FONTFILE with the edited pixels,\n"
           "                     widths and character codes, everything else kept.\n"
           "                     The run then goes on with NEWFONT: the report and\n"
           "                     the other outputs (-o) are the new font's.\n"
           "                     Nothing is written when the import fails (status 1)\n"
           "      --add SOURCE   give the font the characters of SOURCE it lacks, as\n"
           "                     new glyphs after its last (new sheets as needed):\n"
           "                     a bitmap-font descriptor of any tool (text, XML or\n"
           "                     binary) with its pages, or a TrueType or OpenType\n"
           "                     font with --chars; needs --write\n"
           "      --chars TEXT   the characters to take from a TrueType or OpenType\n"
           "                     font, as UTF-8 text or @FILE, a file holding them\n"
           "      --size PX      render the font at PX pixels (default: the size\n"
           "                     whose capitals are as tall as the font's)\n"
           "      --ink RRGGBB   the colour of the new glyphs' ink (default: the\n"
           "                     font's own, measured)\n"
           "      --baseline N   the baseline lies N rows below a cell's top: --add\n"
           "                     places new glyphs on it (default: measured from the\n"
           "                     font's letters) and --bmfont writes it as base\n"
           "      --replace      redraw the characters the font already has\n"
           "  -h, --help         show this help and exit\n"
           "  -V, --version      show the version and exit\n"
           "An output FILE whose extension names a format the option does not write\n"
           "(-o x.jpg, --layout x.dds, --bmfont x.png) is a usage error; a name with\n"
           "no extension, or one no format claims, is taken as it is.\n"
           "Missing folders on the way to an output FILE are made when it is\n"
           "written, and removed again when it fails. An output that names a\n"
           "FIFO, a socket or a character device (a terminal, /dev/null) is\n"
           "written straight into it; a block device is never written.\n"
           "\n"
           "Exit status:\n"
           "  0  the run did all it was asked, whatever the font held\n"
           "  1  no FONTFILE, the font cannot be opened or read, the report or an\n"
           "     output could not be written, or an output asked for with an option\n"
           "     that the font cannot give\n"
           "  2  a usage error: an unknown option; an option argument missing, empty\n"
           "     or not one the option takes; two outputs naming the same file (by\n"
           "     name or through links, a page --bmfont may write and the files\n"
           "     --import and --add read included), or an output naming standard\n"
           "     output, which holds the report\n"
           "  3  with --check: the run did all it was asked, and the check found\n"
           "     warnings (notes alone give 0)\n";
}

// Binds the options to local texts, lets CLI11 parse, then checks and converts. Every refusal sets
// both the action and the problem before returning; a run that gets to the end leaves the action
// at its initial value. Options already stored when a refusal returns may be incomplete, so they
// are of use only when the action asks for a run.
CommandLine parseCommandLine(int argc, const char* const argv[]) {
    CommandLine result;
    RunOptions& options = result.options;
    CLI::App app{"", "fontsheet"};
    app.set_help_flag();  // our own --help text
    app.allow_extras(true);  // unknown options are reported below, in our words
    app.allow_windows_style_options(false);  // "/path/font.fsh" is a path on every system
    // CLI11 writes into these through references while parsing, so they have to live until
    // app.parse is done. Numbers are taken as text too, which leaves the wording of their refusals
    // to layoutScaleProblem and additionProblem.
    std::string output;
    std::string bmfont;
    std::string layout;
    std::string codes;
    std::string form;
    std::string layoutScale;
    std::string importSource;
    std::string newFont;
    std::string html;
    std::string addSource;
    std::string size;
    std::string ink;
    std::string baseline;
    bool help = false;
    bool version = false;
    // A vector, so that any number of plain arguments is accepted; the first is the font file and
    // the rest are handed back as ignored.
    std::vector<std::string> positionals;
    app.add_option("-o,--output", output)->type_name("FILE");
    app.add_option("--bmfont", bmfont)->type_name("FILE");
    app.add_option("--layout", layout)->type_name("FILE");
    app.add_option("--codes", codes)->type_name("KIND");
    app.add_option("--form", form)->type_name("KIND");
    app.add_option("--layout-scale", layoutScale)->type_name("N");
    app.add_option("--import", importSource)->type_name("FILE");
    app.add_option("--write", newFont)->type_name("NEWFONT");
    app.add_option("--html", html)->type_name("FILE");
    app.add_option("--add", addSource)->type_name("SOURCE");
    // Goes straight into the options, as the text needs no conversion.
    app.add_option("--chars", options.chars)->type_name("TEXT");
    app.add_option("--size", size)->type_name("PX");
    app.add_option("--ink", ink)->type_name("RRGGBB");
    app.add_option("--baseline", baseline)->type_name("N");
    app.add_flag("--replace", options.replace);
    app.add_flag("--check", options.check);
    app.add_flag("--atlas", options.bmfontOptions.atlas);
    app.add_flag("--alpha-ink", options.bmfontOptions.alphaInk);
    app.add_flag("--info", options.info);
    app.add_flag("-n,--no-view", options.noView);
    app.add_flag("-h,--help", help);
    app.add_flag("-V,--version", version);
    app.add_option("FONTFILE", positionals);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ArgumentMismatch& error) {
        // ArgumentMismatch derives from ParseError, so its handler has to stand first or the
        // general one would take it.
        result.action = CommandLineAction::usageError;
        result.problem = missingArgumentProblem(error.what());
        return result;
    } catch (const CLI::ParseError& error) {
        result.action = CommandLineAction::usageError;
        result.problem = runFailure(error.what());
        return result;
    }
    // Because of allow_extras, unknown options end up here instead of in an exception. They are
    // looked at before --help and --version, so "--help --bogus" is a usage error.
    for (const std::string& extra : app.remaining()) {
        if (extra == "--") continue;  // the end of the options
        result.action = CommandLineAction::usageError;
        result.problem = runFailure("unknown option '" + extra + "'");
        return result;
    }
    // Converted before any check that reads the paths from `options`, such as those for --bmfont
    // and --layout-scale.
    options.output = utf8Path(output);
    options.bmfont = utf8Path(bmfont);
    options.layout = utf8Path(layout);
    options.importSource = utf8Path(importSource);
    options.newFont = utf8Path(newFont);
    options.html = utf8Path(html);
    // Returns before the values are checked and before a font file is asked for, so "fontsheet
    // --help" works alone. When both are given, --help wins over --version.
    if (help) {
        result.action = CommandLineAction::help;
        return result;
    }
    if (version) {
        result.action = CommandLineAction::version;
        return result;
    }
    // Pairs each option with a pointer to its text, so nothing is copied. The files that are read,
    // --import and --add, are listed here as well.
    for (const auto& [name, value] : {std::pair{"--output", &output},
                                      {"--bmfont", &bmfont},
                                      {"--layout", &layout},
                                      {"--html", &html},
                                      {"--import", &importSource},
                                      {"--add", &addSource},
                                      {"--write", &newFont}}) {
        // The count separates an option given as an empty string, which is an error, from one not
        // given, whose text is empty too.
        if (app.count(name) > 0 && value->empty()) {
            result.action = CommandLineAction::usageError;
            result.problem = runFailure(std::string("option ") + name + " needs a file name, not an empty one");
            return result;
        }
    }
    // Only the files that are written: what --import and --add read may have any extension.
    // Options not given hold an empty name, which has no extension and passes.
    for (const auto& [name, value] : {std::pair{"--output", &output},
                                      {"--bmfont", &bmfont},
                                      {"--layout", &layout},
                                      {"--html", &html},
                                      {"--write", &newFont}}) {
        if (MaybeFailure problem = outputNameProblem(name, *value); problem) {
            result.action = CommandLineAction::usageError;
            result.problem = std::move(problem);
            return result;
        }
    }
    // The count lets the empty text of an option not given through, but refuses --codes with an
    // empty value.
    if (app.count("--codes") > 0 && codes != "font" && codes != "unicode") {
        result.action = CommandLineAction::usageError;
        result.problem = runFailure("option --codes takes font or unicode, not '" + codes + "'");
        return result;
    }
    // False for "font" and also when --codes is missing, which makes the font's own codes the
    // default.
    options.unicodeCodes = codes == "unicode";
    if (MaybeFailure problem = bmfontOptionsProblem(app, form, options.bmfont, options.bmfontOptions);
        problem) {
        result.action = CommandLineAction::usageError;
        result.problem = std::move(problem);
        return result;
    }
    // Asked only when given; otherwise options.layoutScale keeps its initial value.
    if (app.count("--layout-scale") > 0) {
        if (MaybeFailure problem = layoutScaleProblem(layoutScale, options); problem) {
            result.action = CommandLineAction::usageError;
            result.problem = std::move(problem);
            return result;
        }
    }
    // Has to be set before plannedOutputs below, which receives the options as a whole.
    options.addSource = utf8Path(addSource);
    if (MaybeFailure problem = additionProblem(app, size, ink, baseline, options); problem) {
        result.action = CommandLineAction::usageError;
        result.problem = std::move(problem);
        return result;
    }
    if (MaybeFailure problem =
            importProblem(app.count("--import") > 0, app.count("--add") > 0, app.count("--write") > 0, newFont);
        problem) {
        result.action = CommandLineAction::usageError;
        result.problem = std::move(problem);
        return result;
    }
    // Comes after the checks of single options, when every path that was given is known to be
    // non-empty and to have an extension its option takes.
    if (MaybeFailure clash = findOutputClash(plannedOutputs(options))) {
        result.action = CommandLineAction::usageError;
        result.problem = std::move(clash);
        return result;
    }
    // Last, so that a faulty option is reported even when the font file is missing as well.
    if (positionals.empty()) {
        result.action = CommandLineAction::noPath;
        result.problem = noPathProblem(app, argc, argv);
        return result;
    }
    // The list is not empty here, which both front() and begin() + 1 rely on. "a.fsh b.fsh c.fsh"
    // gives a.fsh as the font, and b.fsh and c.fsh as ignored arguments, without an error.
    options.fontPath = positionals.front();
    options.ignoredArguments.assign(positionals.begin() + 1, positionals.end());
    return result;
}

}  // namespace fontsheet
