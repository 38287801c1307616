#include "common/diagnostics.hpp"

#include <iostream>

namespace fontsheet {

void printDiagnostic(std::string_view message) {
    std::cerr << "fontsheet: " << message << '\n';
    std::cerr.flush();
}

}  // namespace fontsheet
