/*
 * Builds each diagnostic as one complete line and writes it to standard error once the report is
 * flushed; the other functions prepare text for such messages.
 */
#include "common/diagnostics.hpp"

#include <cstdio>
#include <iostream>
#include <string>

#include "common/report_stream.hpp"

#if defined(_WIN32)
#include <io.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace fontsheet {

void printDiagnostic(std::string_view message) {
    flushReportBeforeDiagnostic();
    // One write per line: a file of many blocks can give many diagnostics.
    std::string line = "fontsheet: ";
    line.append(message);
    line += '\n';
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
}

std::string fontTextForDiagnostics(std::string_view text) {
#if defined(_WIN32)
    // Asked once, at the first call; the answer then holds for the rest of the process.
    static const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
    static const bool terminal = isatty(STDERR_FILENO) != 0;
#endif
    return terminal ? withControlBytesEscaped(text) : std::string(text);
}

std::string offsetText(std::uint64_t offset) {
    // Room for 0x, the 16 digits of the largest 64-bit value and the closing zero, 19 characters.
    char hexadecimal[24];
    std::snprintf(hexadecimal, sizeof hexadecimal, "0x%llx", static_cast<unsigned long long>(offset));
    return "offset " + std::to_string(offset) + " (" + hexadecimal + ")";
}

}  // namespace fontsheet
