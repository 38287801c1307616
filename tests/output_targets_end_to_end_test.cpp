// Where outputs go: the sheets' image only where the run asks for it, streams (FIFOs, sockets, terminals, character
// devices) written in place, block devices refused, two outputs naming one file refused before anything is written,
// names up to the file system's limit, and folders made only for an output that is written.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/replacement_file.hpp"
#include "support/fake_opener.hpp"
#include "support/font_writer.hpp"
#include "support/glyph_blocks.hpp"
#include "support/map_blocks.hpp"
#include "support/private_mounts.hpp"
#include "support/program_runner.hpp"
#include "support/tile_encoders.hpp"
#include "support/width_blocks.hpp"

namespace fontsheet {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FontWriter;
using testing::ProgramRun;
using testing::ProgramRunOptions;
using testing::runProgram;
using testing::TemporaryDirectory;

// Two I8 sheets of 64 x 32 noise with widths and a map, so that every
// output has something to show, each some kilobytes.
Bytes smallFont() {
    // The constant seed gives the same noise at every call. The tests rest on this:
    // referenceOutput and a test's own run each build the font anew, and their outputs are
    // compared byte by byte.
    const Bytes payload = testing::randomBytes(64 * 32 * 2, 7);
    // The blocks before GLY1 set its offset in the file. The expected diagnostics further down
    // name the glyph block at offset 48, so a change to the width entries or the block order can
    // break them.
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{1, 6}, {2, 7}}))
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(1, 64, 32, 1), payload))
        .block("MAP1", testing::linearMapBody(65, 66))
        .bytes();
}

// Lists one level only: a folder appears by its name, its contents do not. Comparing the set with
// an expected one catches missing files as well as extra ones, whatever order the iterator gives.
std::set<std::string> namesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

// A run with no option writes "out.dds" and shows it; a run that asks for
// another output or a check writes the sheets' image only where -o names one,
// and the viewer shows only the image this run wrote.
TEST(OutputTargetsEndToEnd, TheSheetsImageIsWrittenAndShownOnlyWhereTheRunAsksForIt) {
    const bool emulated = testing::programIsEmulated();  // it opens images through its interpreter
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> written;  // besides the font and the import's source
        std::string shown;  // the file the viewer opens; "" for none
    } const cases[] = {
        {{}, {"out.dds"}, "out.dds"},
        {{"--codes", "unicode"}, {"out.dds"}, "out.dds"},
        {{"-n"}, {"out.dds"}, ""},
        {{"-o", "sheets.png"}, {"sheets.png"}, "sheets.png"},
        {{"--check"}, {}, ""},
        {{"--check", "-o", "sheets.dds"}, {"sheets.dds"}, "sheets.dds"},
        {{"--info"}, {}, ""},
        {{"--info", "-o", "sheets.png"}, {"sheets.png"}, "sheets.png"},
        {{"--bmfont", "f.fnt"}, {"f.fnt", "f_0.png", "f_1.png"}, ""},
        {{"--layout", "l.png"}, {"l.png"}, ""},
        {{"--html", "p.html"}, {"p.html"}, ""},
        {{"--html", "p.html", "-o", "sheets.png"}, {"p.html", "sheets.png"}, "sheets.png"},
        {{"--import", "edit.png", "--write", "new.fsh"}, {"new.fsh"}, ""},
        {{"--import", "edit.png", "--write", "new.fsh", "-o", "out.dds"}, {"new.fsh", "out.dds"}, "out.dds"},
    };
    for (const Case& c : cases) {
        std::string commandLine;
        for (const std::string& option : c.options) commandLine += " " + option;
        SCOPED_TRACE(commandLine);
        // A new folder for each case, so that a file left by one set of options cannot pass for
        // the output of the next.
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", smallFont());
        // Made for every case, also those without --import, so the expected names below can add
        // edit.png without asking which case it is. The -n keeps this preparing run from opening a
        // viewer.
        ASSERT_EQ(runProgram({"-n", "-o", "edit.png", "font.bin"}, directory.path()).exitStatus, 0);
        // Set up only after the preparing run, so what it records belongs to the run under test.
        const testing::FakeOpener opener;
        std::vector<std::string> arguments = c.options;
        // With -n the emulated program opens nothing. The files it writes are the same, so that
        // half of the case is still checked.
        if (emulated) arguments.insert(arguments.begin(), "-n");
        arguments.push_back("font.bin");
        ProgramRunOptions options;
        options.display = ":0";
        const ProgramRun run = runProgram(arguments, directory.path(), options);
        // The font's width entries are too narrow for its noise: a check warns.
        const bool checked = std::count(c.options.begin(), c.options.end(), "--check") > 0;
        EXPECT_EQ(run.exitStatus, checked ? 3 : 0) << run.standardError;
        // Exact equality: an out.dds written although the run asked only for --info, say, fails
        // here just as a missing sheets.png does.
        std::set<std::string> expected = c.written;
        expected.insert({"font.bin", "edit.png"});
        EXPECT_EQ(namesIn(directory.path()), expected);
        if (emulated) continue;
        if (c.shown.empty()) {
            EXPECT_FALSE(opener.wasRun());
        } else {
            // The opener may get going only after the program has returned, so the test waits for
            // it. The assertion stops the test before the recorded arguments are read if it was
            // not run.
            ASSERT_TRUE(opener.waitUntilRun());
            // Only the end is compared, so the viewer may be given a longer path. The newline
            // makes the image the last argument recorded, with nothing after its name.
            EXPECT_TRUE(opener.file("arguments").ends_with(c.shown + "\n")) << opener.file("arguments");
        }
    }
}

// What a run writes to a regular file of the same name, for comparison.
Bytes referenceOutput(const std::vector<std::string>& options, const std::string& name) {
    // A folder of its own, so the reference files do not show up in the listing of the calling
    // test's folder. The bytes are read out before the folder goes.
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", smallFont());
    std::vector<std::string> arguments = options;
    arguments.push_back("font.bin");
    const ProgramRun run = runProgram(arguments, directory.path());
    // Throws because the ASSERT macros can only be used in functions that return void. GoogleTest
    // reports the exception as a failure of the calling test.
    if (run.exitStatus != 0) throw std::runtime_error("reference run failed: " + run.standardError);
    return testing::readFile(directory / name);
}

// Reads `descriptor` until its writer is gone (or `expected` bytes came, for
// a terminal that never ends), within a time limit, so that a program that
// never writes fails the test instead of hanging it.
Bytes readUntilEnd(int descriptor, std::size_t expected) {
    Bytes bytes;
    // One deadline for the whole transfer, not for each read, so a writer that trickles bytes
    // cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bytes.size() < expected && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{descriptor, POLLIN, 0};
        // Waits in steps of 100 ms so that the deadline is looked at again. Polling before reading
        // also matters for a FIFO opened ahead of its writer: a read at that point returns 0,
        // which would be taken for the end.
        if (poll(&ready, 1, 100) <= 0) continue;
        std::uint8_t chunk[4096];
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        // A descriptor opened with O_NONBLOCK may have nothing to give after all; that is not the
        // end of the stream.
        if (count < 0 && errno == EAGAIN) continue;
        // Zero means that the writer closed its end. Other errors end the reading too, and the
        // caller's comparison then shows what is missing.
        if (count <= 0) break;
        // The chunk is kept whole even where it goes past `expected`, so surplus bytes that arrive
        // with it make the caller's comparison fail instead of being cut off.
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    // After a timeout this is whatever came so far, possibly nothing; the caller tells by
    // comparing.
    return bytes;
}

// The kind decides how the test sets up its receiving end, how the reader knows that it is done,
// and which file type must still be there after the run.
enum class StreamKind { fifo, socket, terminal };

struct StreamCase {
    const char* name;
    StreamKind kind;
    std::vector<std::string> options;  // the stream's name follows the last
    std::string fileName;  // the stream's name in the folder
};

TEST(OutputTargetsEndToEnd, StreamsAreWrittenInPlaceWithTheBytesAFileWouldGet) {
    if (testing::programIsEmulated()) GTEST_SKIP() << "the emulated program has no such streams";
    const StreamCase cases[] = {
        {"a DDS image into a FIFO", StreamKind::fifo, {"-n", "-o"}, "image.dds"},
        {"a PNG into a FIFO", StreamKind::fifo, {"-n", "-o"}, "image.png"},
        {"the layout picture into a FIFO", StreamKind::fifo, {"-n", "-o", "sheets.dds", "--layout"}, "layout.png"},
        {"a DDS image into a socket", StreamKind::socket, {"-n", "-o"}, "image.dds"},
        {"a PNG into a pseudo-terminal", StreamKind::terminal, {"-n", "-o"}, "image.png"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.push_back(c.fileName);
        // Uses the same options and file name, since the extension chooses the image format; only
        // the kind of file behind the name differs.
        const Bytes expected = referenceOutput(options, c.fileName);

        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", smallFont());
        const fs::path stream = directory / c.fileName;
        Bytes received;
        // Started inside the switch but joined after the run. It works on `received` and the
        // descriptors by reference, so these must outlive it and be left alone until the join.
        std::thread reader;
        // -1 marks a descriptor that this case does not use; the closing at the end of the loop
        // skips it.
        int endpoint = -1;
        int master = -1;
        int slave = -1;
        switch (c.kind) {
        case StreamKind::fifo:
            ASSERT_EQ(mkfifo(stream.c_str(), 0600), 0);
            // Open before the run, so that neither side waits for the other.
            endpoint = open(stream.c_str(), O_RDONLY | O_NONBLOCK);
            // Reads while the program runs, because a FIFO holds a limited amount and a writer
            // would block once it is full. SIZE_MAX leaves the writer's close, or the time limit,
            // as the end.
            reader = std::thread([&] { received = readUntilEnd(endpoint, SIZE_MAX); });
            break;
        case StreamKind::socket: {
            endpoint = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path is a short array of set size. Strictly less leaves room for the terminating
            // null that strcpy writes.
            ASSERT_LT(stream.string().size(), sizeof address.sun_path);
            strcpy(address.sun_path, stream.c_str());
            ASSERT_EQ(bind(endpoint, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            // Listening starts before the program runs, so its connection is queued even if the
            // reader thread has not reached accept yet.
            ASSERT_EQ(listen(endpoint, 1), 0);
            reader = std::thread([&] {
                pollfd waiting{endpoint, POLLIN, 0};
                // Without this wait accept would block for good if the program never connected,
                // and the join below would hang with it.
                if (poll(&waiting, 1, 10000) <= 0) return;  // the program never came
                const int in = accept(endpoint, nullptr, nullptr);
                received = readUntilEnd(in, SIZE_MAX);
                close(in);
            });
            break;
        }
        case StreamKind::terminal: {
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            // Raw mode turns off the terminal's output processing, which would otherwise send a
            // carriage return before each newline byte and so change the PNG on its way to the
            // master.
            termios raw{};
            tcgetattr(slave, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
            // A link in the test's folder: the program sees the terminal by a name of its own.
            fs::create_symlink(ttyname(slave), stream);
            // The test keeps the slave open itself, so the master sees no end when the program
            // closes its side. The reader stops by the expected size instead.
            reader = std::thread([&] { received = readUntilEnd(master, expected.size()); });
            break;
        }
        }
        std::vector<std::string> arguments = options;
        arguments.push_back("font.bin");
        const ProgramRun run = runProgram(arguments, directory.path());
        // Must come before `received` is compared and before the descriptors are closed, as the
        // thread uses both.
        reader.join();
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardError, "");
        EXPECT_EQ(received, expected);
        // Still the stream, and no temporary file beside it.
        struct stat status {};
        // stat follows links, so the terminal case is judged by the device behind the link. A
        // regular file put in the link's place would show as such.
        ASSERT_EQ(stat(stream.c_str(), &status), 0);
        const bool sameKind = c.kind == StreamKind::fifo     ? S_ISFIFO(status.st_mode)
                              : c.kind == StreamKind::socket ? S_ISSOCK(status.st_mode)
                                                             : S_ISCHR(status.st_mode);
        EXPECT_TRUE(sameKind);
        std::set<std::string> names = {"font.bin", c.fileName};
        // Only the layout case has more than two options; its third, sheets.dds, is an ordinary
        // output that is written beside the stream.
        if (c.options.size() > 2) names.insert(c.options[2]);
        // The exact set also rules out a temporary file left next to the stream.
        EXPECT_EQ(namesIn(directory.path()), names);
        if (endpoint >= 0) close(endpoint);
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
}

// Device nodes of the test's own, in a private mount namespace: a device
// that is always full, one that discards everything, and a block device.
TEST(OutputTargetsEndToEnd, CharacterDevicesAreWrittenInPlaceAndBlockDevicesRefused) {
    FONTSHEET_SKIP_WITHOUT_PRIVATE_MOUNTS();
    struct Case {
        const char* name;
        std::string nodes;  // mknod arguments after the name, each node named in `arguments`
        std::vector<std::string> arguments;
        int exitStatus;
        std::string standardError;  // its start; "" for none at all
        std::string standardErrorEnd;
    } const cases[] = {
        {"a full device as the DDS image",
         "mknod full.dds c 1 7",
         {"-n", "-o", "full.dds", "../font.bin"},
         1,
         "fontsheet: glyph block at offset 48 (0x30): cannot write ",
         ": No space left on device; full.dds left as it was\n"},
        {"a full device as the PNG",
         "mknod full.png c 1 7",
         {"-n", "-o", "full.png", "../font.bin"},
         1,
         "fontsheet: cannot write ",
         ": No space left on device; full.png left as it was\n"},
        {"a full device as the layout picture",
         "mknod full.png c 1 7",
         {"-n", "-o", "../sheets.dds", "--layout", "full.png", "../font.bin"},
         1,
         "fontsheet: cannot write ",
         ": No space left on device; full.png left as it was\n"},
        {"the null device for two outputs",
         "mknod null.dds c 1 3 && ln -s null.dds null.png",
         {"-n", "-o", "null.dds", "--layout", "null.png", "../font.bin"},
         0,
         "",
         ""},
        {"a block device",
         "mknod disk.dds b 7 0",
         {"-n", "-o", "disk.dds", "../font.bin"},
         1,
         "fontsheet: glyph block at offset 48 (0x30): cannot write disk.dds: it is a block device, which fontsheet never "
         "writes; disk.dds left as it was\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", smallFont());
        // The mount point for the tmpfs that holds the nodes. The program runs inside it, which is
        // why the cases name the font as ../font.bin.
        fs::create_directory(directory / "place");
        // Lies outside the tmpfs, so the listing can still be read here when the private mount is
        // gone.
        fs::create_directory(directory / "after");
        // What the run left is listed by kind, outside the mount.
        const ProgramRun run = testing::runProgramWithPrivateMounts(
            "mount -t tmpfs tmpfs place && cd place && " + c.nodes, c.arguments, directory.path(),
            "for f in * ; do if [ -b \"$f\" ]; then echo \"$f block\"; elif [ -c \"$f\" ]; then echo \"$f char\"; "
            "elif [ -L \"$f\" ]; then echo \"$f link\"; else echo \"$f other\"; fi; done > ../after/listing");
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        if (c.standardError.empty()) {
            EXPECT_EQ(run.standardError, "");
        } else {
            // rfind with position 0 tries only the start of the text, so this is a prefix test.
            // What stands between this start and the expected end, such as the name that could not
            // be written, is left open.
            EXPECT_EQ(run.standardError.rfind(c.standardError, 0), 0u) << run.standardError;
            // For the block device the end is empty and this holds for any text; there the whole
            // message stands in the start.
            EXPECT_TRUE(run.standardError.ends_with(c.standardErrorEnd)) << run.standardError;
        }
        const Bytes listed = testing::readFile(directory / "after" / "listing");
        const std::string listing(listed.begin(), listed.end());
        // The shell's -b and -c tests follow links, so null.png is listed as "char" while its
        // target is a device. "other" is what remains for a regular file written over a node.
        EXPECT_EQ(listing.find("other"), std::string::npos) << listing;  // no file took a node's place
        // Temporary names contain ".tmp.", as the test of temporaryNameBeside shows, so this finds
        // one left behind.
        EXPECT_EQ(listing.find(".tmp."), std::string::npos) << listing;
    }
}

TEST(OutputTargetsEndToEnd, AnOutputThatIsStandardOutputIsAUsageError) {
    if (testing::programIsEmulated()) GTEST_SKIP() << "the emulated program has no such links";
    const TemporaryDirectory directory;
    testing::writeFile(directory / "font.bin", smallFont());
    // The link lives in the test's folder: a program that replaced it would
    // replace only that.
    fs::create_symlink("/proc/self/fd/1", directory / "stdout.dds");
    // /proc/self is resolved by the process that opens it, so within the program the link leads to
    // the program's own standard output, not to the test's.
    const ProgramRun run = runProgram({"-n", "-o", "stdout.dds", "font.bin"}, directory.path());
    // Status 2 is a usage error, told apart from the 1 of an output that could not be written.
    EXPECT_EQ(run.exitStatus, 2);
    // The report would go here too, so an empty stream shows that the run stopped before reporting
    // and that no image bytes were sent.
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError,
              "fontsheet: option -o names standard output, where the report goes: 'stdout.dds'\n"
              "Usage: fontsheet [OPTIONS] FONTFILE\n");
    // is_symlink looks at the link itself, so a file renamed over it would fail the test.
    EXPECT_TRUE(fs::is_symlink(directory / "stdout.dds"));
}

TEST(OutputTargetsEndToEnd, OutputsNamingOneFileAreAUsageErrorBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> arguments;  // the font follows
        std::string problem;  // "" for a run that goes on
    } const cases[] = {
        {{"--bmfont", "f.fnt", "--layout", "f_0.png"},
         "options --bmfont and --layout name the same file 'f_0.png' (a page of the bitmap font)"},
        {{"-o", "f_0.png", "--bmfont", "f.fnt"},
         "options -o and --bmfont name the same file 'f_0.png' (a page of the bitmap font)"},
        {{"--bmfont", "pages/f.fnt", "--layout", "pages/./f_1023.png"},
         "options --bmfont and --layout name the same file '" +
             std::string(testing::programIsEmulated() ? "pages\\f_1023.png" : "pages/f_1023.png") +
             "' (a page of the bitmap font)"},
        {{"-o", "gone/../x.png", "--layout", "x.png"}, "options -o and --layout name the same file 'gone/../x.png'"},
        {{"-o", "real/x.png", "--layout", "alias/x.png"}, "options -o and --layout name the same file 'real/x.png'"},
        {{"-o", "a.png", "--layout", "hard.png"}, "options -o and --layout name the same file 'a.png'"},
        {{"--bmfont", "alias/f.fnt", "--layout", "real/f_3.png"},
         "options --bmfont and --layout name the same file 'alias/f_3.png' (a page of the bitmap font)"},
        {{"--bmfont", "f.fnt", "--layout", "f.png"}, ""},
        {{"--bmfont", "f.fnt", "--atlas", "--layout", "f_0.png"},
         "options --bmfont and --layout name the same file 'f_0.png' (a page of the bitmap font)"},
        {{"--bmfont", "f.fnt", "--atlas", "--layout", "f_1.png"}, ""},
        {{"--bmfont", "f.fnt", "--layout", "f_.png"}, ""},
    };
    // Page names count as taken beyond the font's two sheets: f_3.png and f_1023.png are refused
    // too. With --atlas f_0.png is refused but f_1.png is free, and f.png and f_.png are no page
    // names at all.
    for (const Case& c : cases) {
        std::string commandLine;
        for (const std::string& argument : c.arguments) commandLine += " " + argument;
        SCOPED_TRACE(commandLine);
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", smallFont());
        fs::create_directory(directory / "real");
        fs::create_directory(directory / "pages");
        testing::writeFile(directory / "a.png", testing::bytesOf("a"));
        // Neither name nor folder links a.png to hard.png; only the identity of the file on disk
        // does, so comparing paths alone would miss this pair.
        fs::create_hard_link(directory / "a.png", directory / "hard.png");
        const bool links = !testing::programIsEmulated();
        // The target is relative to the link's own folder, so alias/x.png and real/x.png are one
        // file even though neither exists yet.
        if (links) fs::create_directory_symlink("real", directory / "alias");
        if (!links && commandLine.find("alias") != std::string::npos) continue;
        // Taken after all the preparation, so that any difference later is the run's doing.
        const std::set<std::string> before = namesIn(directory.path());

        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("font.bin");
        const ProgramRun run = runProgram(arguments, directory.path());
        // A pair that may go together only has to run to success; the checks for an untouched
        // folder below do not apply, as these runs write files.
        if (c.problem.empty()) {
            EXPECT_EQ(run.exitStatus, 0) << run.standardError;
            continue;
        }
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError, "fontsheet: " + c.problem + "\nUsage: fontsheet [OPTIONS] FONTFILE\n");
        // namesIn does not look into folders, so real and pages are checked separately below.
        EXPECT_EQ(namesIn(directory.path()), before);
        EXPECT_TRUE(fs::is_empty(directory / "real"));
        EXPECT_TRUE(fs::is_empty(directory / "pages"));
        // An unchanged name does not show unchanged content: a.png existed before the run and must
        // not have been truncated or replaced.
        EXPECT_EQ(testing::readFile(directory / "a.png"), testing::bytesOf("a"));
    }
}

// `before`, then `count` characters of two bytes each in UTF-8, then `after`.
std::string accented(const std::string& before, int count, const std::string& after) {
    std::string text = before;
    // The two bytes are one character, so accented("a", 125, ".png") has 1 + 250 + 4 = 255 bytes
    // but only 130 characters.
    for (int i = 0; i < count; ++i) text += "\xc3\xa9";
    text += after;
    return text;
}

TEST(OutputTargetsEndToEnd, NamesUpToTheFileSystemsLimitAreOutputs) {
    const std::string stem(251, 'n');  // with the extension, 255 bytes
    struct Case {
        std::vector<std::string> options;
        std::string name;
    } const cases[] = {
        {{"-n", "-o", stem + ".dds"}, stem + ".dds"},
        {{"-n", "-o", stem + ".png"}, stem + ".png"},
        {{"-n", "--layout", stem + ".png"}, stem + ".png"},
        // A character of two bytes split where the temporary name is cut.
        {{"-n", "-o", accented("a", 125, ".png")}, accented("a", 125, ".png")},
    };
    for (const Case& c : cases) {
        const std::string& name = c.name;
        // The emulated program takes its arguments in the system's code page, not as UTF-8.
        if (testing::programIsEmulated() && name.find('\xc3') != std::string::npos) continue;
        SCOPED_TRACE(name.size());
        // Guards the cases themselves: a shorter name would pass without testing the limit.
        ASSERT_EQ(name.size(), 255u);
        // The first two options are kept and only the long name is exchanged for a short one,
        // which works for -o and --layout alike because the name comes third in both.
        const Bytes expected = referenceOutput({c.options[0], c.options[1], "short.png"}, "short.png");
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", smallFont());
        std::vector<std::string> arguments = c.options;
        arguments.push_back("font.bin");
        const ProgramRun run = runProgram(arguments, directory.path());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardError, "");
        if (name.ends_with(".png")) {
            EXPECT_EQ(testing::readFile(directory / name), expected);
        } else {
            // The reference is a PNG, so the DDS case is checked only for the presence of a
            // regular file.
            EXPECT_TRUE(fs::is_regular_file(directory / name));
        }
        EXPECT_EQ(namesIn(directory.path()), (std::set<std::string>{"font.bin", name}));
    }
}

TEST(OutputTargetsEndToEnd, TemporaryNamesFitBesideTheirTargetAndKeepWholeCharacters) {
    // Eight characters, which with ".tmp." make a suffix of 13 bytes. That leaves 255 - 13 = 242
    // bytes for the target's own name, the figure the cases turn on.
    const std::string random = "ABCDEFGH";
    struct Case {
        std::string target;
        std::string expected;
    } const cases[] = {
        {"out.dds", "out.dds.tmp.ABCDEFGH"},
        {"dir/sheets.png", "dir/sheets.png.tmp.ABCDEFGH"},
        {std::string(242, 'a'), std::string(242, 'a') + ".tmp.ABCDEFGH"},
        {std::string(243, 'a'), std::string(242, 'a') + ".tmp.ABCDEFGH"},
        {"d/" + std::string(255, 'b'), "d/" + std::string(242, 'b') + ".tmp.ABCDEFGH"},
        // 242 bytes would end inside the 121st character: it goes.
        {accented("a", 125, ".png"), accented("a", 120, ".tmp.ABCDEFGH")},
        {accented("", 125, "ab.png"), accented("", 121, ".tmp.ABCDEFGH")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The limit applies to the last component alone: in the case under "d/" the folder stays
        // whole and 242 of the 255 letters are kept. For accented("a", 125, ".png") the kept part
        // is 1 + 120 * 2 = 241 bytes, since one more character would reach 243.
        const fs::path temporary = temporaryNameBeside(c.target, random);
        EXPECT_EQ(temporary.string(), c.expected);
        EXPECT_LE(temporary.filename().string().size(), 255u);
    }
}

// Folders on the way to an output are made when it is about to be written
// and go again when it fails.
TEST(OutputTargetsEndToEnd, FoldersAreMadeOnlyForAnOutputThatIsWritten) {
    // A font with a map but no glyph block, so that every image asked of it fails for want of
    // sheets.
    const Bytes noSheets = FontWriter().block("MAP1", testing::linearMapBody(65, 65)).bytes();
    // The last field is the highest sheet index, so 1024 stands for 1025 sheets. At one pixel each
    // they need a raster of only 1025 bytes, which keeps the font small while its sheet count is
    // refused.
    const Bytes manySheets =
        FontWriter()
            .block("GLY1", testing::glyphBlockBodyFromRaster(testing::glyphSheetFields(1, 1, 1, 1024), Bytes(1025, 3)))
            .bytes();
    struct Case {
        const char* name;
        Bytes font;
        std::vector<std::string> options;
        std::optional<std::uint64_t> fileSizeLimit;
        int exitStatus;
        std::string reason;  // in the diagnostic
        std::set<std::string> left;  // every path left below the folder, "" for none
    } const cases[] = {
        {"a DDS image the font cannot give", noSheets, {"-o", "new/sub/x.dds"}, {}, 1, "no glyph sheets", {}},
        {"a PNG the font cannot give", noSheets, {"-o", "new/sub/x.png"}, {}, 1, "no glyph sheets", {}},
        {"a layout the font cannot give", noSheets, {"--layout", "new/sub/x.png"}, {}, 1, "no glyph sheets", {}},
        {"a bitmap font refused", manySheets, {"--bmfont", "new/sub/f.fnt"}, {}, 1, "1025 sheets", {}},
        {"a DDS image beyond the size limit", smallFont(), {"-o", "new/sub/x.dds"}, 1000, 1, "File too large", {}},
        {"a PNG beyond the size limit", smallFont(), {"-o", "new/sub/x.png"}, 1000, 1, "File too large", {}},
        {"a page beyond the size limit", smallFont(), {"--bmfont", "new/sub/f.fnt"}, 1000, 1, "File too large", {}},
        {"a PNG written", smallFont(), {"-o", "new/sub/x.png"}, {}, 0, "", {"new/sub", "new/sub/x.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases with a size limit are left out for the emulated program; the others still run.
        if (c.fileSizeLimit && testing::programIsEmulated()) continue;
        const TemporaryDirectory directory;
        testing::writeFile(directory / "font.bin", c.font);
        std::vector<std::string> arguments = {"-n"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("font.bin");
        ProgramRunOptions options;
        // The images of smallFont take some kilobytes, so a limit of 1000 bytes breaks off the
        // writing itself, when new/sub is already needed. The folders must then be taken away
        // again.
        options.fileSizeLimitBytes = c.fileSizeLimit;
        const ProgramRun run = runProgram(arguments, directory.path(), options);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        // An empty reason is found in any text, so the successful case passes here without a
        // diagnostic.
        EXPECT_NE(run.standardError.find(c.reason), std::string::npos) << run.standardError;
        std::set<std::string> left;
        if (fs::exists(directory / "new")) {
            // The recursive walk reports folders as well as files, which is why the written case
            // expects both new/sub and new/sub/x.png.
            for (const auto& entry : fs::recursive_directory_iterator(directory / "new"))
                left.insert(fs::relative(entry.path(), directory.path()).string());
        }
        EXPECT_EQ(left, c.left);
        // The set above lists only what is below new, so an empty folder new would leave it empty
        // too; this check covers new itself.
        EXPECT_EQ(fs::exists(directory / "new"), !c.left.empty());
    }
}

constexpr int sheetsPerFont = 16;

// RGB5A3 sheets of 128 x 128 noise from `seed`, mapped: pages that take a
// while to write.
Bytes noisyFontOfSheets(std::uint32_t seed) {
    // Two bytes a pixel: 16 * 128 * 128 * 2 = 524288 bytes. Different seeds give fonts whose pages
    // can be told apart.
    const Bytes payload = testing::randomBytes(sheetsPerFont * 128 * 128 * 2, seed);
    // The sheet field takes the highest index, hence sheetsPerFont - 1 for 16 sheets.
    return FontWriter()
        .block("WID1", testing::widthBlockBody({{1, 6}}))
        .block("GLY1", testing::glyphBlockBody(testing::glyphSheetFields(5, 128, 128, sheetsPerFont - 1), payload))
        .block("MAP1", testing::linearMapBody(65, 68))
        .bytes();
}

// Runs of two fonts writing one bitmap font at the same time take turns: the
// descriptor left is always one font's, with that font's pages.
TEST(OutputTargetsEndToEnd, ConcurrentRunsOnOneBitmapFontLeaveOneRunsSet) {
    // The stems matter: the descriptor carries the font's name without its extension as its face,
    // and the test later reads from it whose set was left.
    const std::vector<std::string> fonts = {"a.fsh", "b.fsh"};
    const TemporaryDirectory reference;
    std::map<std::string, std::vector<Bytes>> pagesOf;  // by face
    for (std::size_t font = 0; font < fonts.size(); ++font) {
        testing::writeFile(reference / fonts[font], noisyFontOfSheets(static_cast<std::uint32_t>(font + 1)));
        const std::string face = fs::path(fonts[font]).stem().string();
        // Each font writes alone into a folder of its own, but under the same name N as in the
        // contest, so its pages can be compared one to one.
        const ProgramRun run = runProgram({"-n", "--bmfont", face + "/N.fnt", fonts[font]}, reference.path());
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        for (int page = 0; page < sheetsPerFont; ++page)
            pagesOf[face].push_back(testing::readFile(reference / face / ("N_" + std::to_string(page) + ".png")));
    }
    // If both fonts gave the same pages, the comparison at the end could not detect a mixed set.
    ASSERT_NE(pagesOf["a"], pagesOf["b"]);
    constexpr int rounds = 3;
    constexpr int parallelRuns = 20;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const TemporaryDirectory directory;
        for (std::size_t font = 0; font < fonts.size(); ++font)
            fs::copy_file(reference / fonts[font], directory / fonts[font]);
        // Sized before any thread starts: each thread fills its own element, so no lock is needed
        // and nothing is moved under them.
        std::vector<ProgramRun> runs(parallelRuns);
        std::vector<std::thread> starters;
        for (int index = 0; index < parallelRuns; ++index) {
            // The index is copied because the loop goes on changing it; the rest is taken by
            // reference and lives past the joins.
            starters.emplace_back([&, index] {
                // Every run has an image name of its own, so only N.fnt and its pages are
                // contested. Even indices use a.fsh and odd ones b.fsh, ten runs each.
                runs[index] = runProgram({"-n", "-o", "image" + std::to_string(index) + ".dds", "--bmfont", "N.fnt",
                                          fonts[index % fonts.size()]},
                                         directory.path());
            });
        }
        // Only after all joins are the results complete and the files at rest.
        for (std::thread& starter : starters) starter.join();
        // Each run has to succeed: one that finds another at work must wait its turn, not give up.
        for (const ProgramRun& run : runs) EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        const Bytes descriptor = testing::readFile(directory / "N.fnt");
        const std::string text(descriptor.begin(), descriptor.end());
        // Which run comes last is open, so the face in the descriptor decides whose pages are
        // expected.
        const std::string face = text.find("face=\"a\"") != std::string::npos   ? "a"
                                 : text.find("face=\"b\"") != std::string::npos ? "b"
                                                                                : "";
        ASSERT_NE(face, "") << text.substr(0, 80);
        for (int page = 0; page < sheetsPerFont; ++page) {
            // One page from the other font is enough to fail, for instance when N.fnt names a but
            // N_7.png came from b.
            EXPECT_EQ(testing::readFile(directory / ("N_" + std::to_string(page) + ".png")), pagesOf[face][page])
                << "page " << page << " is not font " << face << "'s";
        }
    }
}

}  // namespace
}  // namespace fontsheet
