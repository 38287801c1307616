#include "common/diagnostics.hpp"

#include <iostream>

#include "common/report_stream.hpp"

namespace fontsheet {

void printDiagnostic(std::string_view message) {
    flushReport();
    std::cerr << "fontsheet: " << message << '\n';
    std::cerr.flush();
}

}  // namespace fontsheet
