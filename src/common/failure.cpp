#include "common/failure.hpp"

#include <cstring>

#include "common/diagnostics.hpp"
#include "common/run_context.hpp"

namespace fontsheet {

void tell(const Failure& failure) {
    printDiagnostic(failure.message);
    if (failure.failsRun) runContext().runFailed = true;
}

bool anyRunFailure() { return runContext().runFailed; }

std::string systemReason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

std::string fileEndsInHeader(std::size_t bytesRead, std::size_t headerSize) {
    return "the file ends " + std::to_string(bytesRead) + " bytes into the " + std::to_string(headerSize) +
           "-byte header; the rest is taken as zero";
}

}  // namespace fontsheet
