#include "support/whole_run.hpp"

#include <filesystem>
#include <iostream>

#include "driver/run.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"

namespace fontsheet::testing {

WholeRun runInProcess(std::vector<std::string> arguments) {
    WholeRun run;
    // As the program does at its start; done before the capture, so that the
    // first run in the process does not take standard error away from it.
    std::ios::sync_with_stdio(false);
    {
        ReportCapture report;
        ErrorCapture errors;
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        run.status = runFontsheet(static_cast<int>(arguments.size()), argv.data());
        run.report = report.text();
        run.errors = errors.text();
    }
    if (std::filesystem::exists("out.dds")) run.image = readFile("out.dds");
    return run;
}

}  // namespace fontsheet::testing
