#pragma once
// Temporary files of the run are removed however the run ends. A run ended by
// a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) or, on Windows, by
// Ctrl-C, Ctrl-Break or the console closing removes every registered
// temporary file, runs the cleanup hook, and then ends the way the signal
// would have ended it, so that the caller sees which signal it was. SIGXFSZ
// is ignored: a write beyond the file-size limit fails like any other.

#include <filesystem>

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace fontsheet {

// Installs the handlers; called once, early in the run. A signal that the
// caller ignores (a run under nohup, say) stays ignored.
void installInterruptionHandlers();

// One more thing to undo when a signal ends the run, such as restoring the
// terminal. It runs inside the signal handler (or the console's control
// handler thread), so it must be async-signal-safe. nullptr for none.
void setSignalCleanupHook(void (*hook)());

// Holds the handled signals back for its lifetime (on Windows: keeps the
// control handler waiting), so that a temporary file and its registration
// come and go together. It nests.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;

private:
#if !defined(_WIN32)
    sigset_t previousMask_;
#endif
};

// Both are to be called while an InterruptionsHeld exists. A folder may be
// registered too (one made for an output): it is removed after the files
// registered later, when it is empty by then.
void registerTemporaryFile(const std::filesystem::path& path);
void forgetTemporaryFile(const std::filesystem::path& path);

// Removes every registered temporary file now; used at exit.
void removeTemporaryFiles();

#if !defined(_WIN32)
// From inside a signal handler: the signal's default action back, the signal
// raised again and let through, so the process ends (or stops) as the signal
// would have made it. Async-signal-safe.
void raiseWithDefaultAction(int signalNumber);
#endif

}  // namespace fontsheet
