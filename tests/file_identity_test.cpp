// One file under many names is one file; two files, or names of nothing,
// never are; the null device is told apart from other devices.

#include "files/file_identity.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/program_runner.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;

// Each row names two paths below one temporary directory and says whether they must count as one
// file.
TEST(FileIdentity, NamesOfOneFileAreOneFileAndNothingElseIs) {
    const testing::TemporaryDirectory directory;
    testing::writeFile(directory / "file", testing::bytesOf("file"));
    // The bytes are those of "file", so a comparison by content would take the two for one.
    testing::writeFile(directory / "other", testing::bytesOf("file"));
    fs::create_hard_link(directory / "file", directory / "hard");
    // The target is relative and resolved from the link's own directory, so the link holds
    // whatever the working directory is.
    fs::create_symlink("file", directory / "link");
    fs::create_directory(directory / "sub");
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"file", "file", true},   {"file", "hard", true}, {"file", "link", true},  {"file", "sub/../file", true},
        {"file", "other", false}, {"file", "sub", false}, {"gone", "gone", false}, {"gone", "file", false},
    };
    // A name of nothing matches nothing: "gone" must differ even from itself, although the two
    // paths are equal.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " and " + c.second);
        EXPECT_EQ(sameFile(identityOf(directory / c.first), identityOf(directory / c.second)), c.same);
    }
    // The link is followed, so what is described is the regular file behind it.
    EXPECT_TRUE(identityOf(directory / "link").regular);
    EXPECT_FALSE(identityOf(directory / "sub").regular);
    EXPECT_FALSE(identityOf(directory / "gone").exists);

    // Opened by one hard link and compared with the other name, so the match cannot come from the
    // path.
    const int opened = open((directory / "hard").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    EXPECT_TRUE(sameFile(identityOfDescriptor(opened), identityOf(directory / "file")));
    close(opened);
}

TEST(FileIdentity, TheNullDeviceIsKnownAsSuch) {
    if (!fs::exists("/dev/null") || !fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/null or /dev/zero";
    EXPECT_TRUE(identityOf("/dev/null").nullDevice);
    // The zero device is a character device too, so being a device is not enough.
    EXPECT_FALSE(identityOf("/dev/zero").nullDevice);
    EXPECT_FALSE(identityOf("/dev/null").regular);
    const testing::TemporaryDirectory directory;
    testing::writeFile(directory / "file", testing::bytesOf("file"));
    EXPECT_FALSE(identityOf(directory / "file").nullDevice);
}

}  // namespace
}  // namespace fontsheet
