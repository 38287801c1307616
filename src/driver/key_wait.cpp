#include "driver/key_wait.hpp"

#include "common/report_stream.hpp"

#if defined(_WIN32)
#include "driver/interpreter_commands.hpp"
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "files/interruption_cleanup.hpp"
#endif

namespace fontsheet {

#if defined(_WIN32)

void waitForKeyPress() { runInterpreterCommand("pause"); }

bool keyWaitWillRun() { return true; }

void restoreTerminal() noexcept {}

#else

namespace {

// The key wait's terminal, where signal handlers can reach it. The settings
// are written before `keyWaitActive` is set and not changed while it is.
volatile std::sig_atomic_t keyWaitActive = 0;
constexpr int terminalDescriptor = STDIN_FILENO;
termios settingsBefore{};
termios keyWaitSettings{};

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

void enterKeyWaitSettings() {
    if (keyWaitActive != 0 && tcgetpgrp(terminalDescriptor) == getpgrp()) {
        tcsetattr(terminalDescriptor, TCSANOW, &keyWaitSettings);
    }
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

// Installs `handler` for `signalNumber` where the signal has its default
// action, keeping that action in `before`; answers whether it did.
bool handleDuringKeyWait(int signalNumber, struct sigaction& before, void (*handler)(int)) {
    if (sigaction(signalNumber, nullptr, &before) != 0 || !isDefaultAction(before)) return false;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    return sigaction(signalNumber, &action, nullptr) == 0;
}

void installStopHandlers() {
    stopHandled = handleDuringKeyWait(SIGTSTP, stopActionBefore, stopDuringKeyWait);
    continueHandled = handleDuringKeyWait(SIGCONT, continueActionBefore, continueKeyWait);
}

void removeStopHandlers() {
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

}  // namespace

void restoreTerminal() noexcept {
    if (keyWaitActive != 0) tcsetattr(terminalDescriptor, TCSANOW, &settingsBefore);
}

bool keyWaitWillRun() { return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && isatty(STDERR_FILENO) != 0; }

void waitForKeyPress() {
    flushReport();
    if (!keyWaitWillRun()) return;
    std::fputs("Press any key to continue . . . ", stderr);
    std::fflush(stderr);
    if (tcgetattr(terminalDescriptor, &settingsBefore) == 0) {
        keyWaitSettings = settingsBefore;
        keyWaitSettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        keyWaitSettings.c_cc[VMIN] = 1;
        keyWaitSettings.c_cc[VTIME] = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        installStopHandlers();
        keyWaitActive = 1;
        tcsetattr(terminalDescriptor, TCSANOW, &keyWaitSettings);
        if (readOneKey()) dropRestOfEscapeSequence();
        // No stop or continue may come between putting the settings back and
        // taking the handlers away; one that arrived meanwhile acts after.
        sigset_t stopSignals;
        sigset_t maskBefore;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTSTP);
        sigaddset(&stopSignals, SIGCONT);
        sigprocmask(SIG_BLOCK, &stopSignals, &maskBefore);
        // Anything else typed meanwhile (the rest of a multi-byte character, a
        // key held down) is not for the next program either.
        tcflush(terminalDescriptor, TCIFLUSH);
        restoreTerminal();
        keyWaitActive = 0;
        removeStopHandlers();
        sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
    } else {
        readOneKey();
    }
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

#endif

}  // namespace fontsheet
