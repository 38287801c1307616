#pragma once
// Runs the program in a mount namespace of its own, so that a test can give
// it a full or read-only file system, or a device node, without touching the
// machine's: what is mounted there goes when the run ends. It needs root and
// unshare(1); without them the tests that need it skip, except as root under
// CI (CI set in the environment), where they fail.

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_runner.hpp"

namespace fontsheet::testing {

// Empty when private mounts can be made; else why not. The program under an
// emulator (FONTSHEET_UNDER_TEST) is never run this way.
std::string privateMountsUnavailable();
// Whether a test must fail rather than skip without them: root under CI.
bool privateMountsRequired();

// Skips the calling test, or fails it where they are required, when no
// private mounts can be made.
#define FONTSHEET_SKIP_WITHOUT_PRIVATE_MOUNTS()                                           \
    do {                                                                                  \
        const std::string unavailable = ::fontsheet::testing::privateMountsUnavailable(); \
        if (!unavailable.empty()) {                                                       \
            if (::fontsheet::testing::privateMountsRequired()) FAIL() << unavailable;     \
            GTEST_SKIP() << unavailable;                                                  \
        }                                                                                 \
    } while (false)

// Runs `setup` (shell commands, in `workingDirectory`) in a fresh private
// mount namespace, then the program with `arguments` there, then `teardown`
// (shell commands that may copy what the run left out of the mounts); the
// program's exit status is the run's.
ProgramRun runProgramWithPrivateMounts(const std::string& setup, const std::vector<std::string>& arguments,
                                       const std::filesystem::path& workingDirectory, const std::string& teardown = "",
                                       const ProgramRunOptions& options = {});

}  // namespace fontsheet::testing
