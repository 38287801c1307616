#pragma once
// The whole program run inside the test process, as from the command line.

#include <string>
#include <vector>

#include "support/font_writer.hpp"

namespace fontsheet::testing {

struct WholeRun {
    int status = -1;
    std::string report;
    std::string errors;
    Bytes image;  // "out.dds" in the working directory after the run; empty when there is none
};

// One run of the program inside this process, as from the command line,
// with the run state reset before and after it as between two processes.
WholeRun runInProcess(std::vector<std::string> arguments);

}  // namespace fontsheet::testing
