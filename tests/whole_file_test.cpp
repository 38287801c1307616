// Reading a file whole while something else replaces it: an editor's atomic
// saves, and a FIFO put in its place.

#include "files/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

TEST(WholeFile, TellsWhatIsAtThePath) {
    const testing::TemporaryDirectory directory;
    testing::writeFile(directory / "file", Bytes(100, 7));
    fs::create_directory(directory / "folder");
    ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
    fs::create_symlink("file", directory / "link");
    fs::create_symlink("gone", directory / "dangling");
    const struct {
        const char* name;
        std::uintmax_t largestSize;
        WholeFileOutcome outcome;
    } cases[] = {
        {"file", 100, WholeFileOutcome::read},          {"file", 99, WholeFileOutcome::tooLarge},
        {"link", 100, WholeFileOutcome::read},          {"folder", 100, WholeFileOutcome::notRegular},
        {"fifo", 100, WholeFileOutcome::notRegular},  // without a writer: never waited for
        {"gone", 100, WholeFileOutcome::missing},       {"dangling", 100, WholeFileOutcome::missing},
        {"file/below", 100, WholeFileOutcome::missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        std::uintmax_t size = 0;
        EXPECT_EQ(readWholeFile(directory / c.name, c.largestSize, bytes, size), c.outcome);
        if (c.outcome == WholeFileOutcome::read) {
            EXPECT_EQ(bytes, Bytes(100, 7));
        }
    }
}

// One thread replaces the file again and again, by renaming a new version
// over it (of another size) or a FIFO; the reader gets one version whole, or
// finds the FIFO, and never waits for a writer: the replacing thread opens
// the FIFO for writing, which succeeds only while a reader holds it, so a
// reader that would wait is let go (and would then read nothing).
TEST(WholeFile, AFileReplacedWhileItIsReadGivesOneVersionWholeAndAFifoNeverHolds) {
    const testing::TemporaryDirectory directory;
    const fs::path target = directory / "page.png";
    const fs::path fifo = directory / "fifo";
    const Bytes versions[] = {Bytes(1000, 'a'), Bytes(3000, 'b')};
    testing::writeFile(target, versions[0]);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    std::atomic<bool> done = false;
    std::thread replacing([&] {
        for (unsigned turn = 0; !done; ++turn) {
            if (turn % 3 == 2) {
                fs::remove(directory / "next-fifo");
                fs::create_hard_link(fifo, directory / "next-fifo");
                fs::rename(directory / "next-fifo", target);
            } else {
                testing::writeFile(directory / "next", versions[turn % 3]);
                fs::rename(directory / "next", target);
            }
            const int waiting = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (waiting >= 0) close(waiting);
        }
    });
    std::map<WholeFileOutcome, int> outcomes;
    int mixed = 0;
    for (int read = 0; read < 3000; ++read) {
        Bytes bytes;
        std::uintmax_t size = 0;
        const WholeFileOutcome outcome = readWholeFile(target, 1 << 20, bytes, size);
        ++outcomes[outcome];
        if (outcome == WholeFileOutcome::read && bytes != versions[0] && bytes != versions[1]) ++mixed;
    }
    done = true;
    replacing.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(outcomes[WholeFileOutcome::missing], 0);
    EXPECT_EQ(outcomes[WholeFileOutcome::tooLarge], 0);
    EXPECT_EQ(outcomes[WholeFileOutcome::unreadable], 0);
}

}  // namespace
}  // namespace fontsheet
