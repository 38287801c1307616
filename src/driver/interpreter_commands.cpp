#include "driver/interpreter_commands.hpp"

#include <cstdlib>
#include <string>

#include "common/interruption_cleanup.hpp"
#include "common/report_stream.hpp"

#if !defined(_WIN32)
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

extern char** environ;
#endif

namespace fontsheet {

#if defined(_WIN32)

void runInterpreterCommand(std::string_view commandText) {
    flushReport();
    const std::string command(commandText);
    [[maybe_unused]] const int status = std::system(command.c_str());
}

void restoreTerminal() noexcept {}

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
    // The run ignores SIGXFSZ for its own writes; the opener gets the default.
    posix_spawnattr_t attributes;
    const bool haveAttributes = posix_spawnattr_init(&attributes) == 0;
    if (haveAttributes) {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    std::string openerName(opener);
    std::string fileArgument(fileName);
    char* arguments[] = {openerName.data(), fileArgument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, opener, &actions, haveAttributes ? &attributes : nullptr, arguments, environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (haveAttributes) posix_spawnattr_destroy(&attributes);
}

// The key wait's terminal, where signal handlers can reach it. The settings
// are written before `keyWaitActive` is set and not changed while it is.
volatile std::sig_atomic_t keyWaitActive = 0;
int terminalDescriptor = STDIN_FILENO;
termios settingsBefore{};
termios keyWaitSettings{};

constexpr int terminatingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction actionsBefore[std::size(terminatingSignals)];
bool terminatingHandled[std::size(terminatingSignals)] = {};
struct sigaction stopActionBefore {};
struct sigaction continueActionBefore {};
bool stopHandled = false;
bool continueHandled = false;

// How long the rest of an escape sequence may take to follow its ESC.
constexpr int escapeSequenceGapMilliseconds = 50;
constexpr char escape = '\x1b';

bool isDefaultAction(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

bool isIgnored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void enterKeyWaitSettings() {
    if (keyWaitActive != 0 && tcgetpgrp(terminalDescriptor) == getpgrp()) {
        tcsetattr(terminalDescriptor, TCSANOW, &keyWaitSettings);
    }
}

// A signal that ends the process: the terminal first, then whatever handled
// the signal before the wait (the run's own cleanup), then the default action,
// so the caller learns which signal it was.
void endKeyWaitBySignal(int signalNumber, siginfo_t* information, void* context) {
    restoreTerminal();
    for (std::size_t i = 0; i < std::size(terminatingSignals); ++i) {
        const struct sigaction& before = actionsBefore[i];
        if (terminatingSignals[i] != signalNumber || isDefaultAction(before) || isIgnored(before)) continue;
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            before.sa_sigaction(signalNumber, information, context);
        } else {
            before.sa_handler(signalNumber);
        }
    }
    raiseWithDefaultAction(signalNumber);
}

// Ctrl-Z: the shell gets its terminal back as it was; the stop itself is the
// default action, and the wait's settings return on continuing.
void stopDuringKeyWait(int) {
    const int savedErrno = errno;
    restoreTerminal();
    raiseWithDefaultAction(SIGTSTP);  // stopped here until continued
    struct sigaction stopAction {};
    sigemptyset(&stopAction.sa_mask);
    stopAction.sa_handler = stopDuringKeyWait;
    sigaction(SIGTSTP, &stopAction, nullptr);
    enterKeyWaitSettings();
    errno = savedErrno;
}

// Continued after any stop (also one that could not be caught): back to the
// wait's settings, unless continued in the background.
void continueKeyWait(int) {
    const int savedErrno = errno;
    enterKeyWaitSettings();
    errno = savedErrno;
}

// Installs a handler for `signalNumber`, keeping the action before it in
// `before`, unless the signal was ignored (or, with `onlyOverDefault`, had
// any action but the default); answers whether it did.
bool handleDuringKeyWait(int signalNumber, struct sigaction& before, bool onlyOverDefault, struct sigaction action) {
    if (sigaction(signalNumber, nullptr, &before) != 0) return false;
    if (isIgnored(before) || (onlyOverDefault && !isDefaultAction(before))) return false;
    sigemptyset(&action.sa_mask);
    return sigaction(signalNumber, &action, nullptr) == 0;
}

void installKeyWaitHandlers() {
    struct sigaction ending {};
    ending.sa_flags = SA_SIGINFO;
    ending.sa_sigaction = endKeyWaitBySignal;
    for (std::size_t i = 0; i < std::size(terminatingSignals); ++i) {
        terminatingHandled[i] = handleDuringKeyWait(terminatingSignals[i], actionsBefore[i], false, ending);
    }
    struct sigaction stop {};
    stop.sa_handler = stopDuringKeyWait;
    stopHandled = handleDuringKeyWait(SIGTSTP, stopActionBefore, true, stop);
    struct sigaction resume {};
    resume.sa_handler = continueKeyWait;
    continueHandled = handleDuringKeyWait(SIGCONT, continueActionBefore, true, resume);
}

void removeKeyWaitHandlers() {
    for (std::size_t i = 0; i < std::size(terminatingSignals); ++i) {
        if (terminatingHandled[i]) sigaction(terminatingSignals[i], &actionsBefore[i], nullptr);
    }
    if (stopHandled) sigaction(SIGTSTP, &stopActionBefore, nullptr);
    if (continueHandled) sigaction(SIGCONT, &continueActionBefore, nullptr);
}

// Reads until at least one byte arrived; answers whether the key began an
// escape sequence (an arrow or function key sends several bytes).
bool readOneKey() {
    char bytes[32];
    for (;;) {
        const ssize_t got = read(terminalDescriptor, bytes, sizeof bytes);
        if (got > 0) return std::memchr(bytes, escape, static_cast<std::size_t>(got)) != nullptr;
        if (got == 0 || errno != EINTR) return false;  // end of input or a terminal gone
    }
}

// Drops what follows within a short gap, so the rest of the sequence never
// reaches the next reader of the terminal.
void dropRestOfEscapeSequence() {
    char bytes[64];
    for (;;) {
        pollfd readable{terminalDescriptor, POLLIN, 0};
        const int ready = poll(&readable, 1, escapeSequenceGapMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (readable.revents & POLLIN) == 0) return;
        const ssize_t got = read(terminalDescriptor, bytes, sizeof bytes);
        if (got == 0 || (got < 0 && errno != EINTR)) return;
    }
}

void waitForKeyPress() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0 || isatty(STDERR_FILENO) == 0) return;
    std::fputs("Press any key to continue . . . ", stderr);
    std::fflush(stderr);
    if (tcgetattr(terminalDescriptor, &settingsBefore) == 0) {
        keyWaitSettings = settingsBefore;
        keyWaitSettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keyWaitSettings.c_cc[VMIN] = 1;
        keyWaitSettings.c_cc[VTIME] = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        installKeyWaitHandlers();
        keyWaitActive = 1;
        tcsetattr(terminalDescriptor, TCSANOW, &keyWaitSettings);
        if (readOneKey()) dropRestOfEscapeSequence();
        // No stop, continue or end may come between putting the settings back
        // and taking the handlers away; one that arrived meanwhile acts after.
        sigset_t handled;
        sigset_t maskBefore;
        sigemptyset(&handled);
        for (const int signalNumber : terminatingSignals) sigaddset(&handled, signalNumber);
        sigaddset(&handled, SIGTSTP);
        sigaddset(&handled, SIGCONT);
        sigprocmask(SIG_BLOCK, &handled, &maskBefore);
        // Anything else typed meanwhile (the rest of a multi-byte character, a
        // key held down) is not for the next program either.
        tcflush(terminalDescriptor, TCIFLUSH);
        restoreTerminal();
        keyWaitActive = 0;
        removeKeyWaitHandlers();
        sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
    } else {
        readOneKey();
    }
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

}  // namespace

void restoreTerminal() noexcept {
    if (keyWaitActive != 0) tcsetattr(terminalDescriptor, TCSANOW, &settingsBefore);
}

void runInterpreterCommand(std::string_view commandText) {
    flushReport();
    if (commandText == "pause") {
        waitForKeyPress();
    } else if (commandText.substr(0, startPrefix.size()) == startPrefix) {
        openWithDesktopViewer(std::string(commandText.substr(startPrefix.size())));
    }
}

#endif

}  // namespace fontsheet
