#include "driver/interpreter_commands.hpp"

#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;
#endif

namespace fontsheet {

#if defined(_WIN32)

void runInterpreterCommand(std::string_view commandText) {
    const std::string command(commandText);
    [[maybe_unused]] const int status = std::system(command.c_str());
}

#else

namespace {

constexpr std::string_view startPrefix = "start ";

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

// Runs the desktop's opener on the file without a shell, its standard output
// sent to standard error so it never mixes into the report. Waits for the
// opener only; the viewer it starts lives on by itself.
void openWithDesktopViewer(const std::string& fileName) {
    if (!graphicalSessionPresent()) return;
#if defined(__APPLE__)
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    std::string openerName(opener);
    std::string fileArgument(fileName);
    char* arguments[] = {openerName.data(), fileArgument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, opener, &actions, nullptr, arguments, environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void waitForKeyPress() {
    if (isatty(STDIN_FILENO) == 0) return;
    std::fputs("Press any key to continue . . . ", stderr);
    std::fflush(stderr);
    termios saved{};
    const bool haveSettings = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveSettings) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    if (haveSettings) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace

void runInterpreterCommand(std::string_view commandText) {
    if (commandText == "pause") {
        waitForKeyPress();
    } else if (commandText.substr(0, startPrefix.size()) == startPrefix) {
        openWithDesktopViewer(std::string(commandText.substr(startPrefix.size())));
    }
}

#endif

}  // namespace fontsheet
