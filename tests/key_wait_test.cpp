// The key wait on a real pseudo-terminal, run as a job-control shell runs a
// program: in a process group of its own in the terminal's foreground, its
// stops seen and continued by the shell. What the terminal holds afterwards
// (settings, input left for the next reader) is looked at from outside.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/key_wait.hpp"
#include "files/interruption_cleanup.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Compares field by field, since padding bytes in the struct could differ between equal settings.
// Line speeds are left out.
bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What the job does once it is in the foreground. With the defaults, its three standard streams
// are the terminal and it calls `waitForKeyPress` directly, without the program around it.
struct JobSetup {
    bool standardInputFromNull = false;
    bool standardOutputToNull = false;
    bool standardErrorToNull = false;
    bool temporaryFile = false;  // a temporary file of the run registered before the wait
    std::string fontForProgram;  // when given, the job is the real program run on this font
    // Used together with `fontForProgram`; without a font these are ignored.
    std::vector<std::string> programOptions;  // before the font
};

// What the shell tells the test.
struct ShellEvent {
    // `none` is also what `nextEvent` returns when its time runs out or the shell's pipe gives no
    // whole event.
    enum Kind : int { none, stopped, ended } kind = none;
    int value = 0;  // the stop signal, or the wait status at the end
};

// Three processes take part: the test holds the master side, a forked shell leads the terminal's
// session, and the job is the shell's child in a group of its own. The shell sends a `ShellEvent`
// through one pipe for each stop or end of the job, then blocks until a one-byte command arrives
// through the other: 'c' continues the job, 'q' ends the shell. A command therefore answers the
// event before it.
class KeyWaitSession {
public:
    explicit KeyWaitSession(const JobSetup& setup) {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        // Taken before the fork, so the job cannot have touched the settings that later ones are
        // compared with.
        tcgetattr(slave_, &settingsBefore_);
        int events[2];
        int commands[2];
        if (pipe(events) != 0 || pipe(commands) != 0) throw std::runtime_error("pipe failed");
        const std::string temporaryPath = file("temporary").string();
        shell_ = fork();
        if (shell_ < 0) throw std::runtime_error("fork failed");
        if (shell_ == 0) {
            close(events[0]);
            // With its own copy of the write end closed, the shell reads end of file when the test
            // goes away, and exits instead of waiting for a command for good.
            close(commands[1]);
            close(master_);
            // Does not return, so the lines below run in the test process alone.
            runShell(setup, events[1], commands[0], temporaryPath);
        }
        close(events[1]);
        close(commands[0]);
        events_ = events[0];
        commands_ = commands[1];
    }

    // The group is signalled only when the number is below -1: a failed tcgetpgrp turns into 1,
    // while kill with 0 would reach the test's own group and with -1 nearly every process of the
    // user. The job goes first, so that the shell's waitpid returns and the shell comes to read
    // its 'q'.
    ~KeyWaitSession() {
        // A job still waiting (a test that failed) must not outlive the test.
        if (!jobEnded_ && jobGroup() < -1) kill(jobGroup(), SIGKILL);
        if (shell_ > 0) {
            sendCommand('q');
            const auto deadline = Clock::now() + 5s;
            int status = 0;
            // The terminal is drained between looks, so that neither process stays blocked on
            // output nobody reads. After five seconds the shell is killed.
            while (waitpid(shell_, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    kill(shell_, SIGKILL);
                    waitpid(shell_, &status, 0);
                    break;
                }
                drainOutput(5ms);
            }
        }
        for (const int descriptor : {master_, slave_, events_, commands_}) {
            if (descriptor >= 0) close(descriptor);
        }
    }

    const termios& settingsBefore() const { return settingsBefore_; }
    // Settings belong to the terminal and not to a descriptor, so the test's own slave descriptor
    // shows what the job has set.
    termios settingsNow() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now;
    }
    // True only when line mode and echo are both off; either bit still set makes the masked value
    // nonzero.
    bool inKeyWaitMode() const { return (settingsNow().c_lflag & (ICANON | ECHO)) == 0; }

    // Reads what the terminal shows until `text` appears.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds limit = 5s) {
        const auto deadline = Clock::now() + limit;
        // The search covers everything read so far, so a text that came during an earlier call is
        // found at once.
        while (shown_.find(text) == std::string::npos) {
            if (Clock::now() > deadline) return false;
            drainOutput(10ms);
        }
        return true;
    }
    // Holds just what has been drained up to now, with the terminal's "\r\n" for a newline under
    // its default output settings.
    const std::string& shown() const { return shown_; }

    // The condition is tested before the clock, so one that already holds succeeds at once. Output
    // is drained between tests, so the job can go on writing meanwhile.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
        const auto deadline = Clock::now() + limit;
        while (!condition()) {
            if (Clock::now() > deadline) return false;
            drainOutput(5ms);
        }
        return true;
    }

    // The prompt is shown and the terminal is in the wait's mode, so the
    // wait's handlers are in place.
    bool waitForKeyWait() {
        // The two steps have five seconds each, and a missing prompt skips the second.
        return waitForOutput("Press any key") && waitUntil([this] { return inKeyWaitMode(); });
    }

    // Bytes written to the master pass through the terminal as typed keys do, so an interrupt or
    // suspend character becomes a signal to the foreground group. The assertion fails the test but
    // returns from this method alone.
    void type(std::string_view keys) {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Waits for the shell's next report and drains the terminal meanwhile. A result of kind `none`
    // after the limit is how tests see that the job is still waiting.
    ShellEvent nextEvent(std::chrono::milliseconds limit = 5s) {
        ShellEvent event;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            pollfd ready{events_, POLLIN, 0};
            if (poll(&ready, 1, 10) > 0) {
                // An event is far smaller than the size up to which pipe writes are atomic, so a
                // short read means a closed pipe or an error, not half an event.
                if (read(events_, &event, sizeof event) != sizeof event) event.kind = ShellEvent::none;
                // Stays true once set: the destructor relies on it not to signal the group of a
                // job that is gone.
                jobEnded_ = jobEnded_ || event.kind == ShellEvent::ended;
                return event;
            }
            drainOutput(0ms);
        }
        return event;
    }

    // To be called after a `stopped` event. Sent earlier, the byte would lie in the pipe and
    // answer the next event, whatever that was.
    void continueJob() { sendCommand('c'); }

    // The job's process group, the terminal's foreground one (asked through
    // the master side, which answers for the terminal).
    pid_t jobGroup() const { return -tcgetpgrp(master_); }

    // What the next program reading the terminal gets when a line is typed.
    std::string nextLineRead() {
        // Input the wait left behind comes out in front of the typed line: had it taken just the
        // escape byte of an arrow key, the result would be "[Anext\n". The test process can read
        // the slave freely, as it is not its controlling terminal and job control does not stop
        // it.
        type("next\n");
        std::string line;
        const auto deadline = Clock::now() + 5s;
        while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
            // In line mode the slave becomes readable when a whole line is there, so settings that
            // were not restored can show here too.
            pollfd ready{slave_, POLLIN, 0};
            if (poll(&ready, 1, 10) > 0) {
                char bytes[64];
                const ssize_t got = read(slave_, bytes, sizeof bytes);
                if (got > 0) line.append(bytes, static_cast<std::size_t>(got));
            }
            drainOutput(0ms);
        }
        return line;
    }

    std::filesystem::path file(const std::string& name) const { return directory_ / name; }

private:
    // The shell: leads the terminal's session, starts the job in the
    // foreground, reports its stops and its end, continues it when told.
    [[noreturn]] void runShell(const JobSetup& setup, int events, int commands, const std::string& temporaryPath) {
        // A terminal can become the controlling one just for a session leader that has none yet,
        // so setsid must come before the ioctl.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) dup2(slave_, descriptor);
        close(slave_);
        // This pipe holds the job back until it is in the foreground. Without it, the job could
        // change the terminal's settings from the background and be stopped by SIGTTOU.
        int go[2];
        if (pipe(go) != 0) _exit(120);
        const pid_t job = fork();
        if (job < 0) _exit(121);
        if (job == 0) {
            close(events);
            close(commands);
            // With the job's copy of the write end closed, a shell that dies early gives it end of
            // file and status 122, not an endless read.
            close(go[1]);
            // Both sides call setpgid, here and in the shell, so the group exists whichever
            // process runs first.
            setpgid(0, 0);
            char started = 0;
            if (read(go[0], &started, 1) != 1) _exit(122);
            runJob(setup, temporaryPath);
        }
        setpgid(job, job);
        // The group must exist by now, and the job is released just after it owns the foreground.
        tcsetpgrp(STDIN_FILENO, job);
        [[maybe_unused]] ssize_t ignored = write(go[1], "g", 1);
        for (;;) {
            int status = 0;
            // WUNTRACED makes waitpid return for a stopped job as well as an ended one; without it
            // a stop would go unreported.
            if (waitpid(job, &status, WUNTRACED) < 0) {
                if (errno == EINTR) continue;
                _exit(123);
            }
            ShellEvent event;
            event.kind = WIFSTOPPED(status) ? ShellEvent::stopped : ShellEvent::ended;
            // The meaning depends on the kind: a bare signal number for a stop, the undecoded wait
            // status for an end.
            event.value = WIFSTOPPED(status) ? WSTOPSIG(status) : status;
            ignored = write(events, &event, sizeof event);
            char command = 0;
            // End of file counts as 'q'. A job still stopped is killed then, since it could not
            // finish without being continued.
            if (read(commands, &command, 1) != 1 || command == 'q') {
                if (event.kind == ShellEvent::stopped) kill(job, SIGKILL);
                _exit(0);
            }
            kill(job, SIGCONT);
        }
    }

    [[noreturn]] static void runJob(const JobSetup& setup, const std::string& temporaryPath) {
        // SIGQUIT would otherwise leave a core file when its default action ends the job. The
        // limit outlasts execv, so it covers the real program too.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int nullDevice = open("/dev/null", O_RDWR);
        if (setup.standardInputFromNull) dup2(nullDevice, STDIN_FILENO);
        if (setup.standardOutputToNull) dup2(nullDevice, STDOUT_FILENO);
        if (setup.standardErrorToNull) dup2(nullDevice, STDERR_FILENO);
        if (!setup.fontForProgram.empty()) {
            // Without either variable the program finds no display, even when the tests themselves
            // run on a desktop.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            std::vector<std::string> arguments = {FONTSHEET_PROGRAM};
            arguments.insert(arguments.end(), setup.programOptions.begin(), setup.programOptions.end());
            arguments.push_back(setup.fontForProgram);
            // The pointers are collected after the last push_back, because a growing vector could
            // move its strings and leave them dangling. execv needs the null pointer at the end.
            std::vector<char*> pointers;
            for (std::string& argument : arguments) pointers.push_back(argument.data());
            pointers.push_back(nullptr);
            execv(FONTSHEET_PROGRAM, pointers.data());
            // Reached when execv fails; 127 is the status shells use for a command that could not
            // be run, and `endedNormally` rejects it.
            _exit(127);
        }
        // The run's own handling of terminating signals, as the program sets it up.
        installInterruptionHandlers();
        // The job bypasses the program's own start, so the hook has to be set here for a signal to
        // bring the terminal's settings back.
        setSignalCleanupHook(restoreTerminal);
        if (setup.temporaryFile) {
            close(open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            // `held` lives to the end of this block: it spans the registration and is gone before
            // the wait begins, where the tests send their signals.
            const InterruptionsHeld held;
            registerTemporaryFile(temporaryPath);
        }
        waitForKeyPress();
        // Status 0 says that the wait returned by itself; a death by signal does not come this
        // far.
        _exit(0);
    }

    void sendCommand(char command) { [[maybe_unused]] const ssize_t ignored = write(commands_, &command, 1); }

    // Makes one read of at most 256 bytes, so longer output needs several calls. A wait of 0 takes
    // what is there and returns at once.
    void drainOutput(std::chrono::milliseconds wait) {
        pollfd ready{master_, POLLIN, 0};
        // poll also wakes for a hangup or an error; without POLLIN there is nothing to read.
        if (poll(&ready, 1, static_cast<int>(wait.count())) > 0 && (ready.revents & POLLIN) != 0) {
            char bytes[256];
            const ssize_t got = read(master_, bytes, sizeof bytes);
            if (got > 0) shown_.append(bytes, static_cast<std::size_t>(got));
        }
    }

    testing::TemporaryDirectory directory_;
    int master_ = -1;
    int slave_ = -1;
    int events_ = -1;
    int commands_ = -1;
    pid_t shell_ = -1;
    // Set by `nextEvent` alone: a job whose end no test has fetched still counts as running.
    bool jobEnded_ = false;
    termios settingsBefore_{};
    std::string shown_;
};

// The kind is checked first, since the value of a stop is no wait status. A timeout gives false as
// well.
bool endedNormally(const ShellEvent& event) {
    return event.kind == ShellEvent::ended && WIFEXITED(event.value) && WEXITSTATUS(event.value) == 0;
}

struct KeyCase {
    const char* name;
    std::vector<std::string_view> parts;  // typed with a short pause between them
};

// Each key must be consumed whole, however many bytes it sends: the arrow key has three, the
// accented letter two in UTF-8. Bytes left over would turn up in `nextLineRead`.
TEST(KeyWait, AKeyEndsTheWaitTakingAllOfItAndTheSettingsReturn) {
    const KeyCase cases[] = {
        {"plain key", {"x"}},
        {"arrow key", {"\x1b[A"}},
        {"function key arriving in two parts", {"\x1b", "[15~"}},
        {"two-byte character", {"\xc3\xa9"}},
        {"escape key alone", {"\x1b"}},
    };
    for (const KeyCase& key : cases) {
        SCOPED_TRACE(key.name);
        KeyWaitSession session({});
        ASSERT_TRUE(session.waitForKeyWait()) << session.shown();
        // Nothing has been typed yet, so silence for 100 ms is the expected result.
        EXPECT_EQ(session.nextEvent(100ms).kind, ShellEvent::none) << "the wait ended before a key";
        for (std::size_t i = 0; i < key.parts.size(); ++i) {
            // The escape byte arrives 10 ms ahead of "[15~", so the wait must allow for the rest
            // of a sequence. The case of the escape key alone checks that it does not then hold
            // out for bytes that never come.
            if (i > 0) std::this_thread::sleep_for(10ms);
            session.type(key.parts[i]);
        }
        EXPECT_TRUE(endedNormally(session.nextEvent()));
        EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsBefore()));
        EXPECT_EQ(session.nextLineRead(), "next\n");
    }
}

// One way to end the wait: a signal, how it is delivered, and whether the run has a temporary file
// to remove.
struct SignalCase {
    int signalNumber;
    char typedCharacterIndex;  // the terminal's character for it (VINTR, VQUIT), or -1: sent by kill
    bool temporaryFile;
};

TEST(KeyWait, ASignalEndsTheWaitWithTheSettingsRestoredAndTheRunsTemporaryFilesRemoved) {
    const SignalCase cases[] = {
        {SIGINT, VINTR, false}, {SIGQUIT, VQUIT, false}, {SIGTERM, -1, false},
        {SIGHUP, -1, false},    {SIGINT, VINTR, true},   {SIGTERM, -1, true},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signalNumber)) + (c.temporaryFile ? ", with a temporary file" : ""));
        JobSetup setup;
        setup.temporaryFile = c.temporaryFile;
        KeyWaitSession session(setup);
        ASSERT_TRUE(session.waitForKeyWait()) << session.shown();
        if (c.typedCharacterIndex >= 0) {
            // The character is taken from the terminal's settings instead of being assumed, so the
            // test holds for other defaults too.
            const char typed =
                static_cast<char>(session.settingsBefore().c_cc[static_cast<int>(c.typedCharacterIndex)]);
            session.type(std::string_view(&typed, 1));
        } else {
            // `jobGroup` is negative, so the signal goes to the whole group; the shell has a group
            // of its own and is not hit.
            ASSERT_EQ(kill(session.jobGroup(), c.signalNumber), 0);
        }
        const ShellEvent event = session.nextEvent();
        ASSERT_EQ(event.kind, ShellEvent::ended);
        // The job must die of the signal itself. An exit with a status of its own, such as 130,
        // would fail here, since a shell could not tell that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(event.value) && WTERMSIG(event.value) == c.signalNumber) << event.value;
        EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsBefore()));
        if (c.temporaryFile) {
            EXPECT_FALSE(std::filesystem::exists(session.file("temporary")));
        }
    }
}

TEST(KeyWait, AStopGivesTheShellItsSettingsAndContinuingWaitsOnInTheSameMode) {
    KeyWaitSession session({});
    ASSERT_TRUE(session.waitForKeyWait()) << session.shown();
    // Kept to check after the stop that the wait takes up this very mode again, beyond the two
    // flags of `inKeyWaitMode`.
    const termios waiting = session.settingsNow();
    const char suspend = static_cast<char>(session.settingsBefore().c_cc[VSUSP]);
    session.type(std::string_view(&suspend, 1));
    const ShellEvent stop = session.nextEvent();
    ASSERT_EQ(stop.kind, ShellEvent::stopped);
    // The shell must see the terminal's own stop signal; a job that stopped itself with SIGSTOP
    // would fail here.
    EXPECT_EQ(stop.value, SIGTSTP);
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsBefore()));

    session.continueJob();
    // The shell sends SIGCONT in its own time and the job then sets its mode, so the settings are
    // polled for.
    ASSERT_TRUE(session.waitUntil([&] { return sameSettings(session.settingsNow(), waiting); }))
        << "the wait did not return to its mode";
    EXPECT_EQ(session.nextEvent(100ms).kind, ShellEvent::none) << "the wait ended without a key";
    session.type("k");
    EXPECT_TRUE(endedNormally(session.nextEvent()));
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsBefore()));
    EXPECT_EQ(session.nextLineRead(), "next\n");
}

// Takes away one stream at a time, with the other two still on the terminal, so a check that
// skipped any of the three would be caught.
TEST(KeyWait, NoWaitUnlessAllThreeStandardStreamsAreTheTerminal) {
    struct NotTerminalCase {
        const char* name;
        JobSetup setup;
    };
    NotTerminalCase cases[] = {{"standard input from /dev/null", {}},
                               {"standard output to /dev/null, as under a pager", {}},
                               {"standard error to /dev/null", {}}};
    cases[0].setup.standardInputFromNull = true;
    cases[1].setup.standardOutputToNull = true;
    cases[2].setup.standardErrorToNull = true;
    for (const NotTerminalCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyWaitSession session(c.setup);
        // No key is typed, so a job that waits gives no event within five seconds, and
        // `endedNormally` is false for that.
        EXPECT_TRUE(endedNormally(session.nextEvent())) << "waited without a key";
        EXPECT_EQ(session.shown().find("Press any key"), std::string::npos);
        EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsBefore()));
    }
}

// The whole program, with the run's own handling of signals in place: a key
// or an interruption at its prompt leaves the terminal as it found it.
TEST(KeyWait, TheProgramAtItsPromptLeavesTheTerminalAsItFoundIt) {
    struct ProgramCase {
        const char* name;
        bool interrupt;  // the terminal's interrupt character, else an arrow key
    };
    for (const ProgramCase& c : {ProgramCase{"arrow key", false}, ProgramCase{"interrupt", true}}) {
        SCOPED_TRACE(c.name);
        const testing::TemporaryDirectory fontDirectory;
        const std::string font = (fontDirectory / "font.bin").string();
        // One block without glyph sheets is enough: the program still comes to its prompt, and no
        // image is involved.
        testing::writeFile(font, testing::FontWriter().block("INF1").bytes());
        JobSetup setup;
        setup.fontForProgram = font;
        KeyWaitSession session(setup);
        ASSERT_TRUE(session.waitForKeyWait()) << session.shown();
        // The report comes before the prompt on the same terminal, so it has been read by the time
        // `waitForKeyWait` returns.
        EXPECT_NE(session.shown().find("reading " + font), std::string::npos);
        const char interrupt = static_cast<char>(session.settingsBefore().c_cc[VINTR]);
        session.type(c.interrupt ? std::string_view(&interrupt, 1) : std::string_view("\x1b[A"));
        const ShellEvent event = session.nextEvent();
        ASSERT_EQ(event.kind, ShellEvent::ended);
        if (c.interrupt) {
            // The program must end by SIGINT itself, as the bare wait does, not by an exit status
            // of its own.
            EXPECT_TRUE(WIFSIGNALED(event.value) && WTERMSIG(event.value) == SIGINT) << event.value;
        } else {
            EXPECT_TRUE(endedNormally(event)) << event.value;
        }
        EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsBefore()));
        EXPECT_EQ(session.nextLineRead(), "next\n");
    }
}

// The program at a terminal without a display: the key wait that follows an
// image says first, in one line, that the image is not shown; a run that
// writes no image (a check) neither says so nor waits; nor does a font that
// gives no image, whose run still waits.
TEST(KeyWait, WithoutADisplayTheProgramSaysSoBeforeItWaits) {
    const testing::TemporaryDirectory directory;
    const std::string sheets = (directory / "sheets.dds").string();
    const std::string font = (directory / "font.bin").string();
    const std::string noSheets = (directory / "no-sheets.bin").string();
    // One sheet of 8 x 8 pixels with 64 bytes of data, so this font gives an image where the other
    // does not.
    testing::writeFile(font, testing::FontWriter()
                                 .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0),
                                                                        testing::Bytes(64, 0x80)))
                                 .bytes());
    testing::writeFile(noSheets, testing::FontWriter().block("INF1").bytes());
    // Ends in "\r\n" because the terminal puts a carriage return before each newline it shows.
    const std::string noDisplay =
        "fontsheet: no display (DISPLAY and WAYLAND_DISPLAY are not set): " + sheets + " is written but not shown\r\n";
    struct ProgramCase {
        std::vector<std::string> options;
        std::string font;
        bool waits;
        bool saysNoDisplay;
    } const cases[] = {
        {{"-o", sheets}, font, true, true},
        {{"--check"}, font, false, false},
        {{}, noSheets, true, false},
    };
    for (const ProgramCase& c : cases) {
        // The case without options has no first option to name it, so its font's path is used.
        SCOPED_TRACE(c.options.empty() ? c.font : c.options.front());
        JobSetup setup;
        setup.fontForProgram = c.font;
        setup.programOptions = c.options;
        KeyWaitSession session(setup);
        if (c.waits) {
            ASSERT_TRUE(session.waitForKeyWait()) << session.shown();
            const std::size_t prompt = session.shown().find("Press any key");
            const std::size_t line = session.shown().find(noDisplay);
            if (c.saysNoDisplay) {
                // A missing line fails too: find then gives npos, the largest value, which is not
                // below the prompt's position.
                EXPECT_LT(line, prompt) << session.shown();
            } else {
                EXPECT_EQ(line, std::string::npos) << session.shown();
            }
            session.type("x");
        }
        const ShellEvent event = session.nextEvent();
        ASSERT_EQ(event.kind, ShellEvent::ended);
        EXPECT_TRUE(endedNormally(event)) << event.value;
        // The job has ended here without a key typed; neither the prompt nor the notice may be in
        // what was drained.
        if (!c.waits) {
            EXPECT_EQ(session.shown().find("Press any key"), std::string::npos) << session.shown();
            EXPECT_EQ(session.shown().find("no display"), std::string::npos) << session.shown();
        }
    }
}

// The wait alone, forked from the test, with no shell around it.
// Waits up to ten seconds for the child, calling `whileWaiting` between looks;
// kills it when it takes longer. Returns whether it ended by itself.
template <typename Action>
bool waitForChild(pid_t child, int& status, Action whileWaiting) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both a finished child and a failed waitpid end the loop, since 0 stands for a child still
    // running.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        whileWaiting();
    }
    return true;
}

TEST(KeyWait, PauseReturnsAtOnceWithoutATerminal) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        // Standard input alone is replaced; the other two streams stay as the test has them.
        dup2(devNull, STDIN_FILENO);
        waitForKeyPress();
        _exit(0);
    }
    int status = 0;
    ASSERT_TRUE(waitForChild(child, status, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }))
        << "pause blocked without a terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Checks the wait where the caller leads the session itself and no job control is involved; the
// child compares its own settings before and after.
TEST(KeyWait, PauseOnATerminalWaitsForOneKeyAndRestoresTheSettings) {
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        termios before{};
        tcgetattr(STDIN_FILENO, &before);
        waitForKeyPress();
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        // The comparison has to happen in the child, so its result travels as the exit status: 0
        // for equal local flags, 3 for changed ones.
        _exit(before.c_lflag == after.c_lflag ? 0 : 3);
    }
    // Wait for the prompt, then press one key.
    std::string seen;
    // The loop ends at the prompt or after 200 looks of up to 50 ms; the check behind it tells
    // which.
    for (int attempt = 0; attempt < 200 && seen.find("Press any key") == std::string::npos; ++attempt) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 50) > 0) {
            char buffer[256];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
        }
    }
    EXPECT_NE(seen.find("Press any key"), std::string::npos);
    int status = 0;
    // 0 means that the child has not ended. This must be asked before the key is written, as
    // afterwards an end is expected.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "pause returned before a key was pressed";
    ASSERT_EQ(write(master, "x", 1), 1);
    // Output such as a final newline is read away here, so that the child can finish while the
    // parent waits.
    const bool ended = waitForChild(child, status, [master] {
        char drain[64];
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 5) > 0) [[maybe_unused]]
            auto ignored = read(master, drain, sizeof drain);
    });
    close(master);
    ASSERT_TRUE(ended) << "pause did not return after a key press";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace fontsheet
