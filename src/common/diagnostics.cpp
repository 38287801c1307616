#include "common/diagnostics.hpp"

#include <iostream>
#include <string>

#include "common/report_stream.hpp"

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

}  // namespace fontsheet
