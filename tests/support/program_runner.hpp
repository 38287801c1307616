#pragma once
// Runs the real fontsheet program as a separate process: in a given working
// directory, standard input from /dev/null, no graphical session in its
// environment, standard output and standard error captured apart.
//
// FONTSHEET_UNDER_TEST, when set, replaces the program with another command
// line (blank-separated words), for instance a cross-built program under an
// emulator ("wine /path/to/fontsheet.exe"). Then standard output is cut after
// the report (the interpreter's lines for "start" and "pause" follow it) and
// standard error keeps only the program's own "fontsheet: " lines; the report
// bytes, "out.dds" and the exit status are compared as they are. A run that
// the emulator lost (status 1, no report, a regular file as the font) is run
// again, up to twice, with a note starting "emulator: " on the test's
// standard error each time.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/font_writer.hpp"

namespace fontsheet::testing {

struct ProgramRun {
    int exitStatus = -1;  // -1: killed or did not finish in time
    int exitSignal = 0;  // the signal that ended the child (SIGKILL after the time limit), 0 if none
    std::string standardOutput;
    std::string standardError;
    // The child's largest resident set size; it includes what the forked copy
    // of the test process held before the program started.
    std::uint64_t peakMemoryBytes = 0;
    // The test process's own resident size when it forked: the child starts
    // as its copy, so no peak below this can be told apart from it.
    std::uint64_t residentAtForkBytes = 0;
};

// Whether FONTSHEET_UNDER_TEST replaces the program (an emulated build).
bool programIsEmulated();

// Whether a run's peak memory is the program's own: not with sanitizer
// shadow memory and quarantine, nor under an emulator, which dominate it.
bool peakMemoryIsMeasured();

// A run still going after `timeLimit` is killed (exitStatus -1).
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                      std::chrono::milliseconds timeLimit = std::chrono::seconds(60));

struct ProgramRunOptions {
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
    // Fed to the child through a pipe, so it cannot be sought; without it the
    // child reads /dev/null.
    std::optional<Bytes> standardInput;
    // Opened as the child's standard input instead (a file can be sought).
    std::optional<std::filesystem::path> standardInputFile;
    // The child's RLIMIT_FSIZE: a write beyond it fails (or raises SIGXFSZ).
    std::optional<std::uint64_t> fileSizeLimitBytes;
    // Called once, with the child's process id, right after the child starts
    // and before the wait for it; the time limit counts from its return.
    std::function<void(pid_t)> whileRunning;
    // A graphical session for the child (DISPLAY); without it the child has none.
    std::optional<std::string> display;
};

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                      const ProgramRunOptions& options);

// Whether a test whose optional tool is missing fails instead of skipping:
// in the project's own CI, which sets FONTSHEET_CI (.ci/run), so that CI
// cannot pass without the tools. CI=true alone, as CI services set it, does
// not: the README's test command passes on a machine without them.
bool optionalToolsRequired();

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes a directory the process's working directory for the object's lifetime.
class WorkingDirectoryScope {
public:
    explicit WorkingDirectoryScope(const std::filesystem::path& directory);
    ~WorkingDirectoryScope();
    WorkingDirectoryScope(const WorkingDirectoryScope&) = delete;
    WorkingDirectoryScope& operator=(const WorkingDirectoryScope&) = delete;

private:
    std::filesystem::path previous_;
};

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes readFile(const std::filesystem::path& path);

// Runs any other program the same way: `command` is its name (looked up on
// PATH) and arguments.
ProgramRun runCommand(std::vector<std::string> command, const std::filesystem::path& workingDirectory,
                      const ProgramRunOptions& options = {});

// Writes `font` as "font.bin" in `directory` and runs the program on it there.
ProgramRun runOnFont(const Bytes& font, const TemporaryDirectory& directory);

}  // namespace fontsheet::testing
