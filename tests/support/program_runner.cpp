/*
 * Runs child processes and collects their status, output and memory use. Each run goes through
 * runCommand; runProgram puts the program's command before the arguments and, when the environment
 * replaces that command, also repeats lost runs and filters the output. Output is captured in
 * files, so a child cannot block on a full output pipe, and only piped input needs a thread of its
 * own. The directory and file helpers below serve these runs and the tests.
 */
#include "support/program_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/interpreter_output.hpp"

namespace fontsheet::testing {
namespace {

// A variable that is set but empty counts as unset. Command choice, repeats and filtering all rest
// on this one answer.
const char* programOverride() {
    const char* override = std::getenv("FONTSHEET_UNDER_TEST");
    return override != nullptr && *override != '\0' ? override : nullptr;
}

std::vector<std::string> programCommand() {
    std::vector<std::string> words;
    if (const char* override = programOverride()) {
        std::istringstream in(override);
        // Splits at whitespace and knows no quotes, so a path with a blank in it becomes two
        // words.
        for (std::string word; in >> word;) words.push_back(word);
    } else {
        words.emplace_back(FONTSHEET_PROGRAM);
    }
    return words;
}

// A file that cannot be opened reads as empty, and readFile passes that on without an error.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes all of `input` to the pipe and closes it; a child that stops
// reading early only ends the feeding.
void feedStandardInput(int pipeEnd, const Bytes& input) {
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t count = write(pipeEnd, input.data() + written, input.size() - written);
        if (count < 0 && errno == EINTR) continue;
        // With SIGPIPE ignored, a reader that has gone shows up here as a failed write.
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    // This close is the child's end of input; without it, a child that reads to the end would keep
    // waiting.
    close(pipeEnd);
}

// VmRSS of /proc/self/status, 0 where the system does not tell.
std::uint64_t residentBytesOfThisProcess() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number is followed by a unit, at which stoull stops: "VmRSS: 5120 kB" gives 5120 *
        // 1024 = 5242880.
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;  // in kB
    }
    return 0;
}

}  // namespace

bool programIsEmulated() { return programOverride() != nullptr; }

// GCC announces the address sanitizer by a macro, Clang through __has_feature, so both are asked.
bool peakMemoryIsMeasured() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return !programIsEmulated();
}

ProgramRun runCommand(std::vector<std::string> words, const std::filesystem::path& workingDirectory,
                      const ProgramRunOptions& options) {
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must stay unchanged until the exec.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const TemporaryDirectory captureDirectory;
    const std::string outPath = (captureDirectory / "stdout").string();
    const std::string errPath = (captureDirectory / "stderr").string();
    const std::string directory = workingDirectory.string();
    const std::string inputPath = options.standardInputFile ? options.standardInputFile->string() : "/dev/null";

    int inputPipe[2] = {-1, -1};
    // Close-on-exec drops the child's spare pipe ends, while the copy made by dup2 stays open. If
    // the child kept the write end, it would never see the end of its own input.
    if (options.standardInput && pipe2(inputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // A child that closes its end early must not kill the test process.
    static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;

    const std::uint64_t residentAtFork = residentBytesOfThisProcess();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The pipe wins when both kinds of input are set. A relative input file is opened before
        // the chdir, so it is looked up from the test process's directory.
        const int in = options.standardInput ? inputPipe[0] : open(inputPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(directory.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // An ignored signal or a blocked one would stay so across exec.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The limit also covers the two capture files, since they are ordinary files the child
        // writes to.
        if (options.fileSizeLimitBytes) {
            const rlimit limit{*options.fileSizeLimitBytes, *options.fileSizeLimitBytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (options.display) setenv("DISPLAY", options.display->c_str(), 1);
        execvp(argv[0], argv.data());
        // Reached only when the exec failed. _exit skips the exit handlers and stream buffers
        // copied from the test process.
        _exit(127);
    }

    std::thread feeder;
    if (options.standardInput) {
        // While the parent held this end, a child that quit early would leave the feeder blocked
        // on a full pipe instead of failing its write.
        close(inputPipe[0]);
        // std::cref avoids a copy of the input; `options` outlives the thread because it is joined
        // before the return.
        feeder = std::thread(feedStandardInput, inputPipe[1], std::cref(*options.standardInput));
    }
    if (options.whileRunning) options.whileRunning(child);

    ProgramRun run;
    run.residentAtForkBytes = residentAtFork;
    const auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    int status = 0;
    rusage usage{};
    for (;;) {
        // wait4 reports the usage of this one child, where getrusage would mix in the children
        // before it.
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) {
            // Only one of the two is set: a normal exit leaves exitSignal at 0, a signal leaves
            // exitStatus at -1.
            if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) run.exitSignal = WTERMSIG(status);
            break;
        }
        // Looked at only after the poll, so a child that has already ended is never counted as
        // late.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // This wait blocks until the killed child is reaped, and it still fills in the memory
            // use.
            wait4(child, &status, 0, &usage);
            run.exitSignal = SIGKILL;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A thread still joinable when destroyed would end the whole test process.
    if (feeder.joinable()) feeder.join();
    run.peakMemoryBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB
    run.standardOutput = slurp(outPath);
    run.standardError = slurp(errPath);
    return run;
}

namespace {

ProgramRun runOnce(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                   const ProgramRunOptions& options) {
    std::vector<std::string> words = programCommand();
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runCommand(std::move(words), workingDirectory, options);
}

// Status 1 without a report or a word of its own although the font (the
// first or the last argument: before or behind the options) is a regular
// file: the program never ends that way on a file it can read, but the
// emulator rarely does.
bool lostToTheEmulator(const ProgramRun& run, const std::vector<std::string>& arguments,
                       const std::filesystem::path& workingDirectory) {
    if (run.exitStatus != 1 || run.standardOutput.rfind("reading ", 0) == 0 ||
        !programDiagnosticsOf(run.standardError).empty() || arguments.empty()) {
        return false;
    }
    std::error_code ignored;
    // An absolute argument replaces the working directory in this join, so both kinds of path
    // work. With the error code, a path that does not exist gives false rather than an exception.
    return std::filesystem::is_regular_file(workingDirectory / arguments.front(), ignored) ||
           std::filesystem::is_regular_file(workingDirectory / arguments.back(), ignored);
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                      std::chrono::milliseconds timeLimit) {
    ProgramRunOptions options;
    options.timeLimit = timeLimit;
    return runProgram(arguments, workingDirectory, options);
}

ProgramRun runProgram(const std::vector<std::string>& arguments, const std::filesystem::path& workingDirectory,
                      const ProgramRunOptions& options) {
    if (programOverride() == nullptr) return runOnce(arguments, workingDirectory, options);
    ProgramRun run = runOnce(arguments, workingDirectory, options);
    // Each loss is the emulator's own and independent of the last; a third
    // in a row is taken for the program's.
    for (int repeat = 0; repeat < 2 && lostToTheEmulator(run, arguments, workingDirectory); ++repeat) {
        std::cerr << "emulator: status 1 without a report on a regular file, running it once more; standard output:\n"
                  << run.standardOutput << "\nstandard error:\n"
                  << run.standardError << '\n';
        // The repeat runs in the same directory, so whatever the lost run wrote is still there.
        run = runOnce(arguments, workingDirectory, options);
    }
    // A Windows build's command interpreter adds its own lines behind the
    // report, and an emulator may add notes to standard error.
    run.standardOutput = reportPartOf(run.standardOutput);
    // Filtered only after the loop, so that the notes above show the output whole.
    run.standardError = programDiagnosticsOf(run.standardError);
    return run;
}

TemporaryDirectory::TemporaryDirectory() {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // The process id keeps parallel test processes apart, the atomic counter the threads of
        // one. create_directory returns false for a name that exists, and the loop then tries the
        // next number; other errors throw.
        auto candidate = base / ("fontsheet-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // A test may have taken away the owner's rights, without which the contents could not be
    // removed. Only the top directory gets them back.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// The working directory belongs to the whole process, threads included, so nested scopes must end
// in reverse order. The old one is saved before the change.
WorkingDirectoryScope::WorkingDirectoryScope(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

WorkingDirectoryScope::~WorkingDirectoryScope() {
    // A destructor must not throw, so a previous directory that has gone is passed over.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open ends here too, since the stream stays in its failed state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes readFile(const std::filesystem::path& path) {
    const std::string text = slurp(path);
    return {text.begin(), text.end()};
}

ProgramRun runOnFont(const Bytes& font, const TemporaryDirectory& directory) {
    // The name is fixed, so a second call replaces the font but leaves other files in the
    // directory.
    writeFile(directory / "font.bin", font);
    return runProgram({"font.bin"}, directory.path());
}

bool optionalToolsRequired() {
    const char* ci = std::getenv("FONTSHEET_CI");
    return ci != nullptr && *ci != '\0';
}

}  // namespace fontsheet::testing
