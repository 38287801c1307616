// The report on a terminal: bytes of the font that a terminal would take as
// commands (a block's tag holding an escape sequence) show escaped; to a file
// or a pipe the report holds them as the font does.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/font_writer.hpp"
#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

using testing::Bytes;
using testing::FontWriter;
using testing::TemporaryDirectory;

struct TerminalRun {
    int exitStatus = -1;
    std::string seen;  // what the terminal received, standard error included
};

// Runs the program with standard output and standard error on a
// pseudo-terminal in raw mode (no line-end translation), standard input on
// /dev/null.
TerminalRun runOnTerminal(const std::vector<std::string>& arguments, const TemporaryDirectory& directory) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::vector<std::string> words = {FONTSHEET_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || chdir(directory.path().c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    TerminalRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO: no process holds the terminal any more
        run.seen.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}

TEST(TerminalReportEndToEnd, ControlBytesOfTagsShowEscapedOnATerminalAndStayAsTheyAreElsewhere) {
    if (std::getenv("FONTSHEET_UNDER_TEST") != nullptr) GTEST_SKIP() << "the emulated program's console is not a pty";
    struct Case {
        std::string tag;
        std::string onTerminal;
    } const cases[] = {
        {"\x1b[2J", "\\x1b[2J"},  // clears the screen
        {std::string("\x9b"
                     "2J\x7f"),
         "\\x9b2J\\x7f"},  // the same in one C1 byte, and a delete
        {"\x07\x08\x0d\x1f", "\\x07\\x08\\x0d\\x1f"},
        {"ab\xc3\xa9", "ab\xc3\xa9"},  // letters of UTF-8 stay
        {std::string("A\x1b\0B", 4), "A\\x1b"},  // the tag ends at a zero byte, as everywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onTerminal);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", FontWriter().block(c.tag, Bytes(4)).block("INF1").bytes());

        const TerminalRun terminal = runOnTerminal({"-n", "font.bin"}, directory);
        EXPECT_EQ(terminal.exitStatus, 0);
        EXPECT_NE(terminal.seen.find("Read " + c.onTerminal + "\nRead INF1\n"), std::string::npos) << terminal.seen;
        for (const char character : terminal.seen) {
            const auto byte = static_cast<unsigned char>(character);
            EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "control byte " << int(byte) << " reached the terminal";
        }

        const testing::ProgramRun toFile = testing::runProgram({"-n", "font.bin"}, directory.path());
        const std::string tagText = c.tag.substr(0, c.tag.find('\0'));
        EXPECT_EQ(toFile.standardOutput.rfind("reading font.bin\nRead " + tagText + "\nRead INF1\n", 0), 0u)
            << toFile.standardOutput;
    }
}

// The layout check names blocks by their tags on standard error: escaped the
// same way there.
TEST(TerminalReportEndToEnd, TagsInTheLayoutChecksFindingsShowEscapedOnATerminal) {
    if (std::getenv("FONTSHEET_UNDER_TEST") != nullptr) GTEST_SKIP() << "the emulated program's console is not a pty";
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", FontWriter().block("\x1b[2J", Bytes(4), 3).bytes());
    const TerminalRun terminal = runOnTerminal({"-n", "--check", "font.bin"}, directory);
    EXPECT_NE(terminal.seen.find("font.bin: warning: \\x1b[2J block at offset 32 (0x20): "), std::string::npos) << terminal.seen;
    EXPECT_EQ(terminal.seen.find('\x1b'), std::string::npos) << terminal.seen;

    const testing::ProgramRun toFile = testing::runProgram({"-n", "--check", "font.bin"}, directory.path());
    EXPECT_NE(toFile.standardError.find("font.bin: warning: \x1b[2J block at offset 32 (0x20): "), std::string::npos)
        << toFile.standardError;
}

}  // namespace
}  // namespace fontsheet
