// The run in a hostile environment: signals and a file-size limit while the
// image is written, stale temporary files, a font that cannot be sought, a
// font that shares the image's name.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/private_mounts.hpp"
#include "support/program_runner.hpp"
#include "support/report_capture.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::ProgramRun;
using testing::ProgramRunOptions;
using testing::readFile;
using testing::runOnFont;
using testing::runProgram;
using testing::TemporaryDirectory;

// Put in place before a run that must fail, so that a lost or half-written target shows up in a
// comparison of bytes.
const Bytes previousImage = testing::bytesOf("the image of an earlier run");

bool underEmulator() { return testing::programIsEmulated(); }

// RGB5A3 sheets of 1024 x 1024 pixels: 2 MiB of payload and 4 MiB of image
// each, enough for the image to be written for a while.
Bytes largeFont(int sheets) {
    // Cells of 32 x 32 pixels, 32 by 32 of them, fill a sheet of 1024 x 1024. The last index is
    // therefore sheets x 1024 - 1, and 16 sheets make an image of 64 MiB.
    const std::uint32_t glyphsPerSheet = 32 * 32;
    testing::GlyphBlockFields fields = testing::glyphSheetFields(5, 1024, 1024, sheets * glyphsPerSheet - 1, 32, 32);
    fields.cellWidth = fields.cellHeight = 32;
    // The cast comes first so that the product is formed in std::size_t; as int it would overflow
    // from 1024 sheets on.
    const Bytes payload(static_cast<std::size_t>(sheets) * 1024 * 1024 * 2, 0xa5);
    return FontWriter().block("GLY1", testing::glyphBlockBody(fields, payload)).bytes();
}

// A small font of every kind of block, the last one reaching past the end
// of the file.
Bytes smallFont() {
    // One sheet of two glyphs. The blocks in front fix where the glyph block starts, 32 + 16 for
    // INF1 + 16 for WID1 = 64, and the diagnostics expected further down name that offset; a
    // change to either block moves it.
    const testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 16, 8, 1, 2, 1);
    Bytes payload(16 * 8);
    // 7 is odd, so the 128 values differ from each other even after the cut to 8 bits, and a
    // misplaced byte changes the image.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    return FontWriter()
        .block("INF1", Bytes(8, 0))
        .block("WID1", testing::widthBlockBody({{1, 6}, {2, 7}}))
        .block("GLY1", testing::glyphBlockBody(fields, payload))
        .block("MAP1", testing::linearMapBody(64, 65))
        .block("INF1", {}, 4096)
        .bytes();
}

std::vector<std::string> temporaryFilesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // The dot at the end matters: the program's own temporary names have it, while the stale
        // out.dds.tmp and out.dds.tmp1 planted by a test below do not and are not counted.
        if (name.rfind("out.dds.tmp.", 0) == 0) names.push_back(name);
    }
    return names;
}

// Watches `directory` from before the run starts and sends `signalNumber`
// as soon as an entry whose name starts with `namePrefix` appears (by
// default a temporary file of the image); gives up after a while if none
// does.
std::function<void(pid_t)> signalOnceTheImageIsBeingWritten(const fs::path& directory, int signalNumber,
                                                            bool& signalled,
                                                            const std::string& namePrefix = "out.dds.tmp.") {
    // The watch is set up here and not in the returned function, which runs when the child already
    // exists. An entry created in between then waits in the queue instead of being missed.
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, directory.c_str(), IN_CREATE) < 0) {
        throw std::runtime_error("cannot watch " + directory.string());
    }
    // Holds signalled by reference, so the caller's variable has to outlive the run. The function
    // also closes the watch at its end and can therefore be used for one run.
    return [watch, signalNumber, &signalled, namePrefix](pid_t child) {
        // The kernel packs records into this buffer and they are read in place through a pointer
        // to inotify_event, hence the alignment.
        alignas(inotify_event) char events[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!signalled && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{watch, POLLIN, 0};
            // Waits 100 ms at most, so the deadline is looked at again even when nothing happens
            // in the directory.
            if (poll(&ready, 1, 100) <= 0) continue;
            const ssize_t count = read(watch, events, sizeof events);
            if (count <= 0) break;
            // One read can return several records of different lengths. Each is followed by len
            // bytes of name, padding included, so the step is the fixed part plus len.
            for (ssize_t at = 0; at < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && std::string(event->name).rfind(namePrefix, 0) == 0) {
                    kill(child, signalNumber);
                    signalled = true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        close(watch);
    };
}

// The parameter is the signal's number.
class SignalDuringTheImage : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringTheImage, LeavesNoTemporaryFileAndThePreviousImageAndDiesByTheSignal) {
    if (underEmulator()) GTEST_SKIP() << "a signal would reach the emulator, not the program";
    const int signalNumber = GetParam();
    const TemporaryDirectory directory;
    // 16 sheets keep the program writing long enough for the signal to arrive before the image is
    // complete.
    testing::writeFile(directory / "font.bin", largeFont(16));
    testing::writeFile(directory / "out.dds", previousImage);
    bool signalled = false;
    ProgramRunOptions options;
    options.whileRunning = signalOnceTheImageIsBeingWritten(directory.path(), signalNumber, signalled);

    const ProgramRun run = runProgram({"font.bin"}, directory.path(), options);
    // Stops here if no signal was sent, since the checks below would then say nothing about one.
    ASSERT_TRUE(signalled) << run.standardError;
    EXPECT_EQ(run.exitSignal, signalNumber) << run.standardError;
    // The status is -1 for a run that a signal ended. An exit with a code after cleaning up would
    // fail both checks: the program has to remove its file and then still die by the same signal.
    EXPECT_EQ(run.exitStatus, -1);
    EXPECT_EQ(temporaryFilesIn(directory.path()), std::vector<std::string>{});
    EXPECT_EQ(readFile(directory / "out.dds"), previousImage);
}

// The folders a run made for an output go with its temporary file.
TEST(HostileEnvironmentEndToEnd, ASignalRemovesTheFoldersTheRunMadeForAnOutput) {
    if (underEmulator()) GTEST_SKIP() << "a signal would reach the emulator, not the program";
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", largeFont(16));
    bool signalled = false;
    ProgramRunOptions options;
    // The watch covers the directory itself and not what lies below it. The temporary file appears
    // inside new/sub, out of its sight, so the creation of new is what sets off the signal.
    options.whileRunning = signalOnceTheImageIsBeingWritten(directory.path(), SIGTERM, signalled, "new");

    const ProgramRun run = runProgram({"-n", "-o", "new/sub/sheets.dds", "font.bin"}, directory.path(), options);
    ASSERT_TRUE(signalled) << run.standardError;
    EXPECT_EQ(run.exitSignal, SIGTERM) << run.standardError;
    EXPECT_FALSE(fs::exists(directory / "new"));
}

INSTANTIATE_TEST_SUITE_P(HostileEnvironmentEndToEnd, SignalDuringTheImage,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives INT for SIGINT and so on, plain letters as a test name needs
                             // them.
                             return std::string(sigabbrev_np(info.param));
                         });

TEST(HostileEnvironmentEndToEnd, AnImageBeyondTheFileSizeLimitFailsAndLeavesNoTemporaryFile) {
    if (underEmulator()) GTEST_SKIP() << "the limit would end the emulator, not the program";
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", largeFont(1));
    testing::writeFile(directory / "out.dds", previousImage);
    ProgramRunOptions options;
    // 1 MiB, against the 4 MiB that the image of one sheet takes.
    options.fileSizeLimitBytes = 1 << 20;

    const ProgramRun run = runProgram({"font.bin"}, directory.path(), options);
    // Going over the limit raises SIGXFSZ, which ends a process by default. The program has to
    // come through that and report the failed write as an ordinary error with status 1.
    EXPECT_EQ(run.exitSignal, 0);
    EXPECT_EQ(run.exitStatus, 1);
    // The first band of 512 rows (2 MiB) crosses the limit; the temporary name has a random part.
    const std::string start = "fontsheet: glyph block at offset 32 (0x20): cannot write 2097152 bytes to out.dds.tmp.";
    const std::string end = ": File too large; out.dds left as it was\n";
    // The first line with its line break. The text behind it is compared separately and must be
    // the closing note alone, which shows that the run went on to its end after the failure.
    const std::string failure = run.standardError.substr(0, run.standardError.find('\n') + 1);
    EXPECT_EQ(failure.rfind(start, 0), 0u) << run.standardError;
    EXPECT_TRUE(failure.ends_with(end)) << run.standardError;
    EXPECT_EQ(run.standardError.substr(failure.size()), testing::noCharacterMapNote);
    EXPECT_EQ(temporaryFilesIn(directory.path()), std::vector<std::string>{});
    EXPECT_EQ(readFile(directory / "out.dds"), previousImage);
}

// The PNG outputs are compressed as they are written; random texels leave
// them about as large as the image, 2 MiB.
TEST(HostileEnvironmentEndToEnd, PngOutputsBeyondTheFileSizeLimitFailNamingTheReason) {
    if (underEmulator()) GTEST_SKIP() << "the limit would end the emulator, not the program";
    // One glyph on a sheet of 2048 x 1024 pixels, one byte each. The widths and the map for A go
    // with it so that the failed write is the one thing left to complain about, as the count of
    // lines below demands.
    const testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 2048, 1024, 0);
    const Bytes font = FontWriter()
                           .block("WID1", testing::widthBlockBody({{0, 8}}))
                           .block("GLY1", testing::glyphBlockBodyFromRaster(
                                              fields, testing::randomRaster(TextureFormat::I8, 2048, 1024, 5)))
                           .block("MAP1", testing::linearMapBody(65, 65))
                           .bytes();
    // In the second case the file that fails and the one named as left alone differ: the page
    // glyphs_0.png is too large, but the output asked for, and reported, is glyphs.fnt.
    const struct {
        std::vector<std::string> arguments;
        std::string temporaryStart;  // of the file being written
        std::string target;  // left as it was
    } cases[] = {
        {{"-n", "-o", "sheets.png", "font.bin"}, "sheets.png.tmp.", "sheets.png"},
        {{"-n", "--bmfont", "glyphs.fnt", "font.bin"}, "glyphs_0.png.tmp.", "glyphs.fnt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", font);
        testing::writeFile(directory / c.target, previousImage);
        ProgramRunOptions options;
        options.fileSizeLimitBytes = 1 << 20;
        const ProgramRun run = runProgram(c.arguments, directory.path(), options);
        EXPECT_EQ(run.exitSignal, 0);
        EXPECT_EQ(run.exitStatus, 1);
        // rfind gives npos for a single line: npos + 1 is 0.
        const std::string lastLine =
            run.standardError.substr(run.standardError.rfind('\n', run.standardError.size() - 2) + 1);
        EXPECT_EQ(lastLine.rfind("fontsheet: cannot write ", 0), 0u) << run.standardError;
        EXPECT_NE(lastLine.find(" bytes to " + c.temporaryStart), std::string::npos) << run.standardError;
        EXPECT_TRUE(lastLine.ends_with(": File too large; " + c.target + " left as it was\n")) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        // Looks for names that start with out.dds.tmp. and so covers that image; the next checks
        // cover the target and the page.
        EXPECT_EQ(temporaryFilesIn(directory.path()), std::vector<std::string>{});
        EXPECT_EQ(readFile(directory / c.target), previousImage);
        EXPECT_FALSE(fs::exists(directory / "glyphs_0.png"));
    }
}

TEST(HostileEnvironmentEndToEnd, StaleTemporaryNamesOfEarlierRunsDoNotBlockTheImage) {
    // Run once in an untouched directory for the expected report and image, and again among the
    // stale files.
    const Bytes font = smallFont();
    const TemporaryDirectory reference;
    const ProgramRun expected = runOnFont(font, reference);
    ASSERT_EQ(expected.exitStatus, 0) << expected.standardError;

    const TemporaryDirectory directory;
    std::vector<std::string> stale = {"out.dds.tmp"};
    // Together with the plain name this makes 100 files. Their content is their own name, so a
    // file that was overwritten, removed or swapped with another is noticed below.
    for (int i = 1; i < 100; ++i) stale.push_back("out.dds.tmp" + std::to_string(i));
    for (const std::string& name : stale) testing::writeFile(directory / name, testing::bytesOf(name));
    const ProgramRun run = runOnFont(font, directory);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.standardOutput, expected.standardOutput);
    EXPECT_EQ(readFile(directory / "out.dds"), readFile(reference / "out.dds"));
    for (const std::string& name : stale) EXPECT_EQ(readFile(directory / name), testing::bytesOf(name)) << name;
    EXPECT_EQ(temporaryFilesIn(directory.path()), std::vector<std::string>{});
}

// Opens the FIFO for writing once the program has opened it for reading, and
// writes the font; gives up after a while if the program never does.
void feedFifo(const fs::path& fifo, const Bytes& font) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int descriptor = -1;
    // Opening a FIFO for writing without blocking fails with ENXIO as long as nobody reads from
    // it. A blocking open would wait for ever if the program ended without opening its font; here
    // the loop tries again every millisecond until the deadline, and another error ends it at
    // once.
    while ((descriptor = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Clears O_NONBLOCK again. Otherwise a full pipe would make write fail with EAGAIN, and the
    // loop would stop with part of the font.
    fcntl(descriptor, F_SETFL, 0);
    for (std::size_t written = 0; written < font.size();) {
        // A pipe may take less than offered, so writing goes on from what was accepted.
        const ssize_t count = write(descriptor, font.data() + written, font.size() - written);
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    // The reader sees the end of the font only when the writing end is closed.
    close(descriptor);
}

enum class Unseekable { standardInputAsDash, devStdin, fifo };

struct UnseekableCase {
    const char* name;
    Unseekable kind;
};

// GoogleTest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const UnseekableCase& unseekable, std::ostream* out) { *out << unseekable.name; }

class UnseekableFont : public ::testing::TestWithParam<UnseekableCase> {};

// The last block of smallFont claims 4096 bytes that are not there, so an input that cannot be
// sought also has to be skipped past its end with the same result as a file.
TEST_P(UnseekableFont, GivesTheReportAndImageOfTheSameFontFromAFile) {
    const UnseekableCase& unseekable = GetParam();
    // The dash needs no path, so that case runs under the emulator as well.
    if (unseekable.kind != Unseekable::standardInputAsDash && underEmulator()) {
        GTEST_SKIP() << "no such path for the emulated program";
    }
    const Bytes font = smallFont();
    const TemporaryDirectory reference;
    const ProgramRun expected = runOnFont(font, reference);
    ASSERT_EQ(expected.exitStatus, 0) << expected.standardError;
    // The opening line repeats the path as given. It is cut off the reference and replaced by one
    // with the path of this run before the reports are compared.
    const std::string fromFile = "reading font.bin\n";
    ASSERT_EQ(expected.standardOutput.rfind(fromFile, 0), 0u);

    const TemporaryDirectory directory;
    ProgramRunOptions options;
    std::string path;
    switch (unseekable.kind) {
    case Unseekable::standardInputAsDash:
        path = "-";
        options.standardInput = font;
        break;
    case Unseekable::devStdin:
        path = "/dev/stdin";
        options.standardInput = font;
        break;
    case Unseekable::fifo:
        path = "font.fifo";
        ASSERT_EQ(mkfifo((directory / path).c_str(), 0600), 0);
        // Runs beside the program, which waits for a writer when it opens the FIFO. The captured
        // directory, path and font live until runProgram has returned.
        options.whileRunning = [&](pid_t) { feedFifo(directory / path, font); };
        break;
    }
    const ProgramRun run = runProgram({path}, directory.path(), options);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, expected.standardError);
    EXPECT_EQ(run.standardOutput, "reading " + path + "\n" + expected.standardOutput.substr(fromFile.size()));
    EXPECT_EQ(readFile(directory / "out.dds"), readFile(reference / "out.dds"));
}

INSTANTIATE_TEST_SUITE_P(HostileEnvironmentEndToEnd, UnseekableFont,
                         ::testing::Values(UnseekableCase{"StandardInputAsDash", Unseekable::standardInputAsDash},
                                           UnseekableCase{"DevStdin", Unseekable::devStdin},
                                           UnseekableCase{"Fifo", Unseekable::fifo}),
                         [](const ::testing::TestParamInfo<UnseekableCase>& info) { return info.param.name; });

// A way for the font and the image to be one and the same file. The last argument tells the test
// where the font has to lie: font.bin stays, and with other arguments the font is moved to
// imageName.
struct SameFileCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* imageName;  // the name the image would take
    bool imageIsHardLink;  // the image's name is a second link to the font
    bool fontOnStandardInput = false;
};

void PrintTo(const SameFileCase& sameFile, std::ostream* out) { *out << sameFile.name; }

class FontAsTheImage : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(FontAsTheImage, IsLeftAsItWasWithADiagnostic) {
    const SameFileCase& sameFile = GetParam();
    if (sameFile.fontOnStandardInput && underEmulator()) GTEST_SKIP() << "no file identities for the emulated program";
    const Bytes font = smallFont();
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", font);
    // Has to come before the rename, since it links to font.bin. In the hard link case the names
    // differ, so comparing paths would not be enough to notice that the files are the same.
    if (sameFile.imageIsHardLink) fs::create_hard_link(directory / "font.bin", directory / sameFile.imageName);
    if (sameFile.arguments.back() != "font.bin") fs::rename(directory / "font.bin", directory / sameFile.imageName);

    ProgramRunOptions options;
    // Hands over the file itself and not its bytes: the program can tell that it is the image's
    // target only from the open file's identity.
    if (sameFile.fontOnStandardInput) options.standardInputFile = directory / sameFile.imageName;
    const ProgramRun run = runProgram(sameFile.arguments, directory.path(), options);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string image = sameFile.imageName;
    EXPECT_EQ(run.standardError, "fontsheet: glyph block at offset 64 (0x40): " + image + " is the font being read; " + image +
                                     " left as it was\n");
    // Read through the image's name, which leads to the font in each of the cases.
    EXPECT_EQ(readFile(directory / sameFile.imageName), font);
    EXPECT_EQ(temporaryFilesIn(directory.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    HostileEnvironmentEndToEnd, FontAsTheImage,
    ::testing::Values(SameFileCase{"NamedOutDds", {"out.dds"}, "out.dds", false},
                      SameFileCase{"HardLinkedAsOutDds", {"font.bin"}, "out.dds", true},
                      SameFileCase{"NamedAsTheOutput", {"-n", "-o", "font.bin", "font.bin"}, "font.bin", false},
                      SameFileCase{"OnStandardInput", {"-"}, "out.dds", false, true}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return info.param.name; });

// A link to the font names the font: replacing the link would take the
// font's name from the user, so the output fails as for the font itself.
TEST(HostileEnvironmentEndToEnd, ASymbolicLinkToTheFontAsTheOutputIsLeftAsItWas) {
    if (underEmulator()) GTEST_SKIP() << "the emulator shows the program a host link as the file it names";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* link;
    } const cases[] = {
        {"read through the link named out.dds", {"out.dds"}, "out.dds"},
        {"read through the link named with -o", {"-n", "-o", "sl.fsh", "sl.fsh"}, "sl.fsh"},
        {"read by its own name, -o a link to it", {"-n", "-o", "sl.fsh", "font.bin"}, "sl.fsh"},
    };
    const Bytes font = smallFont();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", font);
        fs::create_symlink("font.bin", directory / c.link);
        // The second case reads and writes through the same link, while the third reads font.bin
        // directly, so there the link has to be resolved to see that both are one file.
        const ProgramRun run = runProgram(c.arguments, directory.path(), ProgramRunOptions{});
        EXPECT_EQ(run.exitStatus, 1);
        const std::string link = c.link;
        EXPECT_EQ(run.standardError, "fontsheet: glyph block at offset 64 (0x40): " + link + " is the font being read; " +
                                         link + " left as it was\n");
        EXPECT_TRUE(fs::is_symlink(directory / c.link));
        EXPECT_EQ(readFile(directory / "font.bin"), font);
        // The link and the font: neither a new image nor a temporary file was added.
        EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator()), 2);
    }
}

// Without a null device (an empty /dev) and with standard streams closed, no
// file of the run takes a stream's number: the font and the image stay
// apart from the report and the diagnostics, which go nowhere.
TEST(HostileEnvironmentEndToEnd, WithoutANullDeviceClosedStreamsStayApartFromTheRunsFiles) {
    FONTSHEET_SKIP_WITHOUT_PRIVATE_MOUNTS();
    const testing::GlyphBlockFields fields = testing::glyphSheetFields(1, 16, 8, 1, 2, 1);
    Bytes font = FontWriter()
                     .block("WID1", testing::widthBlockBody({{1, 6}, {2, 7}}))
                     .block("MAP1", testing::linearMapBody(64, 65))
                     .block("GLY1", testing::glyphBlockBody(fields, Bytes(16 * 8, 0x5a)))
                     .bytes();
    // The glyph block comes last so that this cuts its payload, from 128 bytes to 78, and leaves
    // the widths and the map whole.
    font.resize(font.size() - 50);  // a diagnostic for the cut payload
    const TemporaryDirectory reference;
    const ProgramRun expected = runOnFont(font, reference);
    ASSERT_EQ(expected.exitStatus, 0) << expected.standardError;
    // With nothing to say on standard error, a closed error stream would not be put to the test.
    ASSERT_NE(expected.standardError, "");
    const struct {
        const char* name;
        const char* closing;
    } cases[] = {
        {"standard output and error closed", ">&- 2>&-"},
        {"all three closed", "<&- >&- 2>&-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", font);
        // An empty tmpfs over /dev hides /dev/null, and exec with redirections alone closes the
        // streams of the shell itself. A file opened after that would get the lowest free number,
        // such as 1 or 2, unless the program prevents it.
        const ProgramRun run = testing::runProgramWithPrivateMounts(
            "mount -t tmpfs tmpfs /dev; exec " + std::string(c.closing), {"-n", "font.bin"}, directory.path());
        EXPECT_EQ(run.exitStatus, 1);  // the report could not be delivered
        // Output meant for a stream would end up in whichever file had taken its number, so the
        // font and the image are both compared byte for byte.
        EXPECT_EQ(readFile(directory / "font.bin"), font);
        EXPECT_EQ(readFile(directory / "out.dds"), readFile(reference / "out.dds"));
    }
}

}  // namespace
}  // namespace fontsheet
