#include "driver/viewer.hpp"

#include "common/report_stream.hpp"

#if defined(_WIN32)
#include <windows.h>

// shellapi.h needs windows.h before it
#include <shellapi.h>

#include "driver/interpreter_commands.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/diagnostics.hpp"

extern char** environ;
#endif

namespace fontsheet {

#if defined(_WIN32)

void openInViewer(const ImageToView& image) {
    flushReport();
    if (!image.namedByUser) {
        runInterpreterCommand("start out.dds");
        return;
    }
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(image.path, ignored);
    if (absolute.empty()) absolute = image.path;
    // The name is a file, never a command line: no interpreter splits it at
    // "&" or expands "%".
    ShellExecuteW(nullptr, L"open", absolute.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

#else

namespace {

// How long the desktop may take to say which application opens a type.
constexpr std::chrono::milliseconds mimeQueryLimit{2000};

bool graphicalSessionPresent() {
#if defined(__APPLE__)
    return true;
#else
    auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
#endif
}

// Standard streams on the null device (standard output on `output` when it is
// not -1), SIGXFSZ at its default (the run ignores it for its own writes).
class SpawnSetup {
public:
    explicit SpawnSetup(int output = -1) {
        ready_ = posix_spawn_file_actions_init(&actions_) == 0;
        if (!ready_) return;
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (output >= 0) {
            posix_spawn_file_actions_adddup2(&actions_, output, STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        haveAttributes_ = posix_spawnattr_init(&attributes_) == 0;
        if (haveAttributes_) {
            sigset_t defaults;
            sigemptyset(&defaults);
            sigaddset(&defaults, SIGXFSZ);
            posix_spawnattr_setsigdefault(&attributes_, &defaults);
            // A process group of its own, so that a query that hangs can be
            // ended with everything it started.
            posix_spawnattr_setpgroup(&attributes_, 0);
            posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        }
    }
    ~SpawnSetup() {
        if (ready_) posix_spawn_file_actions_destroy(&actions_);
        if (haveAttributes_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Starts `arguments[0]` from PATH; answers its process id, or -1.
    pid_t spawn(char* const arguments[]) {
        if (!ready_) return -1;
        pid_t child = -1;
        if (posix_spawnp(&child, arguments[0], &actions_, haveAttributes_ ? &attributes_ : nullptr, arguments,
                         environ) != 0) {
            return -1;
        }
        return child;
    }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool ready_ = false;
    bool haveAttributes_ = false;
};

void waitForChild(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

enum class DefaultApplication { set, notSet, unknown };

// Asks the desktop which application opens `mimeType` (xdg-mime query
// default): an empty answer means none. A query that cannot run, fails or
// takes too long answers `unknown`.
DefaultApplication defaultApplicationFor(const char* mimeType) {
    int answer[2];
    if (pipe(answer) != 0) return DefaultApplication::unknown;
    // The query gets the writing end as its standard output, nothing more.
    fcntl(answer[0], F_SETFD, FD_CLOEXEC);
    fcntl(answer[1], F_SETFD, FD_CLOEXEC);
    std::string program = "xdg-mime";
    std::string query = "query";
    std::string which = "default";
    std::string type = mimeType;
    char* arguments[] = {program.data(), query.data(), which.data(), type.data(), nullptr};
    pid_t child = -1;
    {
        SpawnSetup setup(answer[1]);
        child = setup.spawn(arguments);
    }
    close(answer[1]);
    if (child < 0) {
        close(answer[0]);
        return DefaultApplication::unknown;
    }
    std::string text;
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + mimeQueryLimit;
    while (!complete && text.size() < 4096) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{answer[0], POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char bytes[256];
        const ssize_t got = read(answer[0], bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        text.append(bytes, static_cast<std::size_t>(got));
    }
    close(answer[0]);
    if (!complete) kill(-child, SIGKILL);  // its own group: the script and what it started
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return DefaultApplication::unknown;
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? DefaultApplication::notSet
                                                                  : DefaultApplication::set;
}

// Starts the opener on `file` and returns once it has started: it runs in a
// session of its own, is no child of this process (an intermediate process
// starts it and ends at once), and its standard streams are the null device.
void startDetached(const char* opener, const std::string& file) {
    std::string openerName(opener);
    std::string fileArgument(file);
    char* arguments[] = {openerName.data(), fileArgument.data(), nullptr};
    const pid_t intermediate = fork();
    if (intermediate < 0) return;
    if (intermediate == 0) {
        setsid();
        SpawnSetup setup;
        _exit(setup.spawn(arguments) < 0 ? 127 : 0);
    }
    waitForChild(intermediate);
}

}  // namespace

void openInViewer(const ImageToView& image) {
    flushReport();
    if (!graphicalSessionPresent()) {
        if (image.keyWaitFollows) {
            printDiagnostic("no display (DISPLAY and WAYLAND_DISPLAY are not set): " + image.path.string() +
                            " is written but not shown");
        }
        return;
    }
    // A name the user gave is handed over whole and absolute, so that no
    // opener takes it for an option or a URL; no shell is involved.
    std::filesystem::path file = image.path;
    if (image.namedByUser) {
        std::error_code ignored;
        const std::filesystem::path absolute = std::filesystem::absolute(image.path, ignored);
        if (!absolute.empty()) file = absolute;
    }
#if defined(__APPLE__)
    startDetached("open", file.string());
#else
    if (defaultApplicationFor(image.png ? "image/png" : "image/x-dds") == DefaultApplication::notSet) {
        printDiagnostic(image.png ? "no viewer is set for PNG images on this desktop"
                                  : "no viewer is set for DDS images on this desktop; -o sheets.png gives a PNG");
        return;
    }
    startDetached("xdg-open", file.string());
#endif
}

#endif

}  // namespace fontsheet
