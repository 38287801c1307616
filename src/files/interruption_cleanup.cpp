#include "files/interruption_cleanup.hpp"

#include <atomic>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include <mutex>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace fontsheet {
namespace {

// Never destroyed, so that a signal during the process's exit still finds it.
// The handlers only read it, and it changes only while they are held back.
std::vector<std::filesystem::path>& temporaryFiles() {
    static auto* files = new std::vector<std::filesystem::path>();
    return *files;
}

std::atomic<void (*)()> cleanupHook{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "the hook is read inside a signal handler");

void runCleanupHook() {
    if (void (*hook)() = cleanupHook.load()) hook();
}

#if defined(_WIN32)

std::recursive_mutex& registryLock() {
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

// Runs on a thread of its own. The files are open on the main thread; they
// were opened for shared deletion, so they go when the process ends.
BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        std::lock_guard<std::recursive_mutex> held(registryLock());
        // Newest first: a file before the folders made for it.
        const auto& files = temporaryFiles();
        for (auto file = files.rbegin(); file != files.rend(); ++file) {
            if (!DeleteFileW(file->c_str())) RemoveDirectoryW(file->c_str());
        }
        runCleanupHook();
        break;
    }
    default:
        break;
    }
    return FALSE;  // the default handler then ends the process
}

#else

constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

sigset_t handledSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : handledSignals) sigaddset(&set, signalNumber);
    return set;
}

extern "C" void onInterruption(int signalNumber) {
    const int savedErrno = errno;
    // Newest first: a file before the folders made for it.
    const auto& files = temporaryFiles();
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (unlink(file->c_str()) != 0) rmdir(file->c_str());
    }
    runCleanupHook();
    raiseWithDefaultAction(signalNumber);
    errno = savedErrno;
}

#endif

}  // namespace

#if !defined(_WIN32)
void raiseWithDefaultAction(int signalNumber) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    raise(signalNumber);
    // Blocked while its handler runs: delivered here, not on return.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}
#endif

void installInterruptionHandlers() {
    temporaryFiles();  // exists before any handler can look at it
    std::atexit(removeTemporaryFiles);
#if defined(_WIN32)
    registryLock();
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onInterruption;
    action.sa_mask = handledSignalSet();
    for (int signalNumber : handledSignals) {
        struct sigaction previous {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signalNumber, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
#endif
}

void setSignalCleanupHook(void (*hook)()) { cleanupHook.store(hook); }

#if defined(_WIN32)
InterruptionsHeld::InterruptionsHeld() { registryLock().lock(); }
InterruptionsHeld::~InterruptionsHeld() { registryLock().unlock(); }
#else
InterruptionsHeld::InterruptionsHeld() {
    const sigset_t handled = handledSignalSet();
    sigprocmask(SIG_BLOCK, &handled, &previousMask_);
}
InterruptionsHeld::~InterruptionsHeld() { sigprocmask(SIG_SETMASK, &previousMask_, nullptr); }
#endif

void registerTemporaryFile(const std::filesystem::path& path) { temporaryFiles().push_back(path); }

void forgetTemporaryFile(const std::filesystem::path& path) {
    std::vector<std::filesystem::path>& files = temporaryFiles();
    for (auto file = files.begin(); file != files.end(); ++file) {
        if (*file == path) {
            files.erase(file);
            return;
        }
    }
}

void removeTemporaryFiles() {
    const InterruptionsHeld held;
    std::vector<std::filesystem::path>& files = temporaryFiles();
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        std::error_code ignored;
        std::filesystem::remove(*file, ignored);
    }
    files.clear();
}

}  // namespace fontsheet
