/*
 * Filters captured output line by line. Both public functions split the text into views that keep
 * their line ends, so the sizes of the lines add up to exact byte positions in the text. One cuts
 * standard output behind the glyph report, the other joins the recognised lines of standard error.
 * The views point into the caller's text, and the results are copies.
 */
#include "support/interpreter_output.hpp"

#include <regex>
#include <string>
#include <vector>

namespace fontsheet::testing {
namespace {

// Splits after every "\n"; a last line without one is kept as it is.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // The "\n" counts as part of its line: "a\nb" gives lengths 2 and 1.
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// substr stops at the line's end, so a line shorter than the prefix just compares unequal.
bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }
bool isComplete(std::string_view line) { return !line.empty() && line.back() == '\n'; }

// A line of the layout check: "FONT: warning: ...", "FONT: note: ..." or its
// count line "FONT: 2 warnings, 1 note".
bool isCheckLine(std::string_view line) {
    static const std::regex finding(R"(^\S[^\r\n]*?: (warning|note): .*\n?$)");
    static const std::regex count(
        R"(^\S[^\r\n]*?: [0-9]+ warnings?, [0-9]+ notes?( \([0-9]+ of them not shown\))?\n?$)");
    static const std::regex emulatorNote(R"(^[0-9a-f]+:(fixme|err|warn|trace):.*\n?$)");  // Wine's own
    const std::string text(line);
    // Goes first because a line such as "0024:err:x: warning: y" matches the finding pattern too.
    if (std::regex_match(text, emulatorNote)) return false;
    return std::regex_match(text, finding) || std::regex_match(text, count);
}

}  // namespace

std::string reportPartOf(std::string_view standardOutput) {
    constexpr std::string_view glyphReportStart = "Index of A: ";
    const std::vector<std::string_view> lines = linesOf(standardOutput);
    std::size_t reportLength = 0;
    // Written as an addition because lines.size() - 2 would wrap round for fewer than two lines.
    for (std::size_t line = 0; line + 2 < lines.size(); ++line) {
        if (startsWith(lines[line], glyphReportStart) && startsWith(lines[line + 1], glyphReportStart) &&
            isComplete(lines[line + 2])) {
            return std::string(standardOutput.substr(
                0, reportLength + lines[line].size() + lines[line + 1].size() + lines[line + 2].size()));
        }
        // Holds the bytes before the line looked at next, which the cut above needs.
        reportLength += lines[line].size();
    }
    return std::string(standardOutput);
}

std::string programDiagnosticsOf(std::string_view standardError) {
    std::string diagnostics;
    for (std::string_view line : linesOf(standardError)) {
        if (startsWith(line, "fontsheet: ") || startsWith(line, "Usage: fontsheet ") ||
            startsWith(line, "Try 'fontsheet --help'") || isCheckLine(line)) {
            diagnostics += line;
        }
    }
    return diagnostics;
}

}  // namespace fontsheet::testing
