/*
 * Runs the commands "start" and "pause" through `runInterpreterCommand` and judges them by what
 * they leave behind. The "start" tests call it in the test process itself and steer it through
 * DISPLAY, WAYLAND_DISPLAY and PATH, with a fake opener that records its run in files. The "pause"
 * tests fork first, because the command works on the process's own standard input and may block
 * there. The parent then reads the child's exit status, with `waitForChild` as the time limit that
 * keeps a stuck child from hanging the test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "driver/interpreter_commands.hpp"
#include "support/fake_opener.hpp"
#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

using testing::FakeOpener;
using testing::TemporaryDirectory;

// Waits up to ten seconds for the child, calling `whileWaiting` between looks;
// kills it when it takes longer. Returns whether it ended by itself.
template <typename Action>
bool waitForChild(pid_t child, int& status, Action whileWaiting) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // With WNOHANG, 0 means the child is still running; its process id means it has been reaped
    // and `status` is filled.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie
            // behind.
            waitpid(child, &status, 0);
            return false;
        }
        whileWaiting();
    }
    return true;
}

TEST(InterpreterCommands, StartRunsTheDesktopOpenerOnlyInAGraphicalSession) {
    {
        FakeOpener opener;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        runInterpreterCommand("start out.dds");
        EXPECT_FALSE(opener.wasRun());
    }
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        FakeOpener opener;
        setenv(variable, ":99", 1);
        runInterpreterCommand("start out.dds");
        ASSERT_TRUE(opener.wasRun()) << variable;
        EXPECT_EQ(opener.file("arguments"), "1 out.dds\n");
        // The opener's standard output is its standard error, never the report.
        const std::string targets = opener.file("stdout-target");
        const auto newline = targets.find('\n');
        ASSERT_NE(newline, std::string::npos);
        // The file must hold two equal lines: the text up to and including the first newline is
        // compared with all that follows it.
        EXPECT_EQ(targets.substr(0, newline + 1), targets.substr(newline + 1));
    }
}

TEST(InterpreterCommands, AMissingOpenerIsIgnored) {
    // Copied into a string because a later setenv may invalidate the pointer getenv returned.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const TemporaryDirectory empty;
    setenv("PATH", empty.path().c_str(), 1);
    setenv("DISPLAY", ":99", 1);
    // Nothing is asserted: the test passes when the call returns without a crash or an exception.
    runInterpreterCommand("start out.dds");
    unsetenv("DISPLAY");
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(InterpreterCommands, PauseReturnsAtOnceWithoutATerminal) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        runInterpreterCommand("pause");
        // _exit leaves without running the rest of the test program a second time in the child.
        _exit(0);
    }
    int status = 0;
    ASSERT_TRUE(waitForChild(child, status, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }))
        << "pause blocked without a terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(InterpreterCommands, PauseOnATerminalWaitsForOneKeyAndRestoresTheSettings) {
    int master = -1;
    // forkpty makes the new terminal's slave side the child's three standard streams and its
    // controlling terminal.
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        termios before{};
        tcgetattr(STDIN_FILENO, &before);
        runInterpreterCommand("pause");
        termios after{};
        tcgetattr(STDIN_FILENO, &after);
        // Status 3 marks changed local flags, the ones that hold line mode and echo.
        _exit(before.c_lflag == after.c_lflag ? 0 : 3);
    }
    // Wait for the prompt, then press one key.
    std::string seen;
    // A silent child gets 200 looks of 50 ms, about ten seconds.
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
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "pause returned before a key was pressed";
    ASSERT_EQ(write(master, "x", 1), 1);
    // The master is read while waiting, so that output left in the terminal cannot hold the child
    // up.
    const bool ended = waitForChild(child, status, [master] {
        char drain[64];
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 5) > 0) [[maybe_unused]] auto ignored = read(master, drain, sizeof drain);
    });
    close(master);
    ASSERT_TRUE(ended) << "pause did not return after a key press";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace fontsheet
