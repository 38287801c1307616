#include "support/interpreter_output.hpp"

#include <vector>

namespace fontsheet::testing {
namespace {

// Splits after every "\n"; a last line without one is kept as it is.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

bool startsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }
bool isComplete(std::string_view line) { return !line.empty() && line.back() == '\n'; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "0024:err:module:...", "00fc:fixme:..." and the like: a thread number of
// hex digits, a colon and a debug class.
bool isDebugChannelLine(std::string_view line) {
    std::size_t digits = 0;
    while (digits < line.size() && isHexDigit(line[digits])) ++digits;
    if (digits == 0 || digits >= line.size() || line[digits] != ':') return false;
    const std::string_view rest = line.substr(digits + 1);
    for (std::string_view debugClass : {"err:", "fixme:", "warn:", "trace:"}) {
        if (startsWith(rest, debugClass)) return true;
    }
    return false;
}

// The launcher script's hint when only the 64-bit emulator is installed.
bool isMissingPartHint(std::string_view line) {
    for (std::string_view hint : {"it looks like wine32 is missing", "multiarch needs to be enabled first",
                                  "execute \"dpkg --add-architecture i386", "apt-get install wine32:i386",
                                  "as root, please execute \"apt-get install wine32"}) {
        if (startsWith(line, hint)) return true;
    }
    return false;
}

bool isEmulatorLine(std::string_view line) {
    return isDebugChannelLine(line) || startsWith(line, "wine: ") || startsWith(line, "wineserver: ") ||
           isMissingPartHint(line);
}

}  // namespace

std::string reportPartOf(std::string_view standardOutput) {
    constexpr std::string_view glyphReportStart = "Index of A: ";
    const std::vector<std::string_view> lines = linesOf(standardOutput);
    std::size_t reportLength = 0;
    for (std::size_t line = 0; line + 2 < lines.size(); ++line) {
        if (startsWith(lines[line], glyphReportStart) && startsWith(lines[line + 1], glyphReportStart) &&
            isComplete(lines[line + 2])) {
            return std::string(standardOutput.substr(0, reportLength + lines[line].size() + lines[line + 1].size() +
                                                            lines[line + 2].size()));
        }
        reportLength += lines[line].size();
    }
    return std::string(standardOutput);
}

std::string programDiagnosticsOf(std::string_view standardError) {
    std::string diagnostics;
    for (std::string_view line : linesOf(standardError)) {
        if (!isEmulatorLine(line)) diagnostics += line;
    }
    return diagnostics;
}

}  // namespace fontsheet::testing
