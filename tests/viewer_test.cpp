// The desktop viewer: started only in a graphical session, only when the
// desktop has an application for the image's type, and detached, so that
// nothing the opener prints reaches the terminal and nothing it starts is
// waited for. A fake opener and type query stand in for the desktop.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "driver/viewer.hpp"
#include "support/fake_opener.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

using namespace std::chrono_literals;
using testing::FakeDesktopSetup;
using testing::FakeOpener;
using testing::TemporaryDirectory;

const ImageToView defaultImage{"out.dds", false, false};

FakeDesktopSetup desktopAnswering(const char* defaultApplication, bool queryHangs = false, bool queryFails = false) {
    FakeDesktopSetup setup;
    setup.defaultApplication = defaultApplication;
    setup.queryHangs = queryHangs;
    setup.queryFails = queryFails;
    return setup;
}

TEST(Viewer, StartsTheDesktopOpenerOnlyInAGraphicalSession) {
    {
        FakeOpener opener;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        openInViewer(defaultImage);
        EXPECT_FALSE(opener.wasRun());
    }
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        FakeOpener opener;
        setenv(variable, ":99", 1);
        openInViewer(defaultImage);
        ASSERT_TRUE(opener.waitUntilRun()) << variable;
        EXPECT_EQ(opener.file("arguments"), "1 out.dds\n");
        EXPECT_EQ(opener.file("mime-query"), "query default image/x-dds\n");
        // Both streams of the opener go to the null device, never to the
        // report or the terminal.
        EXPECT_EQ(opener.file("stdout-target"), "/dev/null\n/dev/null\n");
    }
}

// Environment variables as they were, when the scope ends however it ends.
class EnvironmentRestored {
public:
    explicit EnvironmentRestored(std::vector<std::string> names) {
        for (std::string& name : names) {
            const char* value = std::getenv(name.c_str());
            saved_.push_back({std::move(name), value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    ~EnvironmentRestored() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    EnvironmentRestored(const EnvironmentRestored&) = delete;
    EnvironmentRestored& operator=(const EnvironmentRestored&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// No opener and no type query on the path: the call returns at once and
// says nothing.
TEST(Viewer, AMissingOpenerIsIgnored) {
    const EnvironmentRestored restored({"PATH", "DISPLAY"});
    const TemporaryDirectory empty;
    setenv("PATH", empty.path().c_str(), 1);
    setenv("DISPLAY", ":99", 1);
    const testing::ErrorCapture errors;
    const auto start = std::chrono::steady_clock::now();
    openInViewer(defaultImage);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(errors.text(), "");
}

// The opener keeps running (20 seconds) after it started; the call returns at
// once, and the opener lives in a session of its own.
TEST(Viewer, TheOpenerRunsDetachedInASessionOfItsOwn) {
    FakeOpener opener;
    setenv("DISPLAY", ":99", 1);
    const auto start = std::chrono::steady_clock::now();
    openInViewer({"sheets.png", true, true});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "waited for the opener";
    ASSERT_TRUE(opener.waitUntilRun());
    EXPECT_EQ(opener.file("mime-query"), "query default image/png\n");
    EXPECT_NE(opener.file("session"), std::to_string(getsid(0)) + "\n");
    EXPECT_EQ(opener.file("stdout-target"), "/dev/null\n/dev/null\n");
    const std::string arguments = opener.file("arguments");
    EXPECT_EQ(arguments.rfind("1 /", 0), 0u) << arguments;
    EXPECT_TRUE(arguments.ends_with("/sheets.png\n")) << arguments;
}

// The whole program on a desktop whose type query answers in different ways:
// its standard error holds at most its own line about the viewer, and the run
// ends soon whatever the opener and the query do.
TEST(Viewer, TheRunTellsInOneLineWhenTheDesktopHasNoViewerAndNeverWaitsForTheDesktop) {
    if (std::getenv("FONTSHEET_UNDER_TEST") != nullptr) GTEST_SKIP() << "the emulated build opens with its interpreter";
    struct DesktopCase {
        const char* name;
        FakeDesktopSetup desktop;
        std::vector<std::string> arguments;
        bool opened;
        std::string standardError;
    };
    const std::string noDdsViewer =
        "fontsheet: no viewer is set for DDS images on this desktop; -o sheets.png gives a PNG\n";
    const DesktopCase cases[] = {
        {"a viewer for DDS images", desktopAnswering("viewer.desktop"), {"font.bin"}, true, ""},
        {"no viewer for DDS images", desktopAnswering(""), {"font.bin"}, false, noDdsViewer},
        {"no viewer for -o NAME.dds", desktopAnswering(""), {"-o", "named.dds", "font.bin"}, false, noDdsViewer},
        {"no viewer for PNG images",
         desktopAnswering(""),
         {"-o", "sheets.png", "font.bin"},
         false,
         "fontsheet: no viewer is set for PNG images on this desktop\n"},
        {"the type query fails", desktopAnswering("", false, true), {"font.bin"}, true, ""},
        {"the type query hangs", desktopAnswering("viewer.desktop", true), {"font.bin"}, true, ""},
    };
    const testing::Bytes font =
        testing::FontWriter()
            .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 8, 8, 0), testing::Bytes(64, 0x80)))
            .block("WID1", testing::widthBlockBody({{1, 6}}))
            .block("MAP1", testing::linearMapBody(65, 65))
            .bytes();
    for (const DesktopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeOpener opener(c.desktop);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", font);
        testing::ProgramRunOptions options;
        options.display = ":0";
        options.timeLimit = 15s;
        const auto start = std::chrono::steady_clock::now();
        const testing::ProgramRun run = testing::runProgram(c.arguments, directory.path(), options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "waited for the desktop";
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardError, c.standardError);
        EXPECT_EQ(run.standardOutput.find("opener-"), std::string::npos);
        if (c.opened) {
            EXPECT_TRUE(opener.waitUntilRun());
        } else {
            EXPECT_FALSE(opener.wasRun());
        }
    }
}

}  // namespace
}  // namespace fontsheet
