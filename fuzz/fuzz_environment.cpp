/*
 * Sets up a fuzzing process and cuts its inputs into parts. prepareFuzzingProcess runs while the
 * starting directory is still current: it rebuilds the argument vector with absolute paths, makes
 * a temporary directory, records it in privateDirectory and swaps in streams that discard.
 * enterPrivateDirectory later moves into that directory, and removePrivateDirectory deletes it at
 * exit. takePart and takeFontWithDescriptor are independent of this; they return views into the
 * caller's bytes and copy nothing.
 */
#include "fuzz_environment.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/big_endian.hpp"
#include "common/report_stream.hpp"

namespace fontsheet::fuzzing {
namespace {

// Both overrides report success, so a stream writing here never enters a failed state and the code
// under test behaves as with a working output.
class DiscardingBuffer : public std::streambuf {
protected:
    // not_eof turns the end-of-file value into another one, as returning end-of-file would mean
    // failure.
    int_type overflow(int_type character) override { return traits_type::not_eof(character); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Never destroyed: std::cerr is flushed after static objects are gone.
DiscardingBuffer* const discardingBuffer = new DiscardingBuffer;
std::ostream* const discardedReport = new std::ostream(discardingBuffer);

// Flags of libFuzzer whose value names a file or directory.
constexpr std::string_view pathFlags[] = {
    "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
    "-merge_control_file=", "-features_dir=",        "-seed_inputs=",
    "-stop_file=",          "-data_flow_trace=",     "-mutation_graph_file=",
};

// Empty until the directory exists, which tells the exit handler whether there is anything to
// remove.
std::filesystem::path privateDirectory;

// Takes the error_code overload because an exception leaving an exit handler would end the
// process.
void removePrivateDirectory() {
    std::error_code ignored;
    if (!privateDirectory.empty()) std::filesystem::remove_all(privateDirectory, ignored);
}

std::string absolute(std::string_view path) { return std::filesystem::absolute(std::string(path)).string(); }

// An artifact prefix is a plain text prefix: keep a trailing separator.
std::string absolutePrefix(std::string_view prefix) {
    std::string made = absolute(prefix);
    // File names are appended straight to the prefix, so without the slash "out/" would put its
    // files beside the directory instead of in it.
    if (!prefix.empty() && prefix.back() == '/' && (made.empty() || made.back() != '/')) made += '/';
    return made;
}

// An argument without a leading dash counts as a path. Flags outside pathFlags, and listed flags
// with an empty value, pass through unchanged.
std::string rewrittenArgument(std::string_view argument) {
    if (argument.empty()) return std::string(argument);
    if (argument.front() != '-') return absolute(argument);
    for (std::string_view flag : pathFlags) {
        if (argument.substr(0, flag.size()) == flag && argument.size() > flag.size()) {
            const std::string_view value = argument.substr(flag.size());
            // The form "@file" names a file that lists the seeds; the @ has to stay in front of
            // the path.
            if (flag == "-seed_inputs=" && value.front() == '@')
                return std::string(flag) + "@" + absolute(value.substr(1));
            if (flag == "-seed_inputs=") {
                std::string joined;
                // For "a,b" the parts start at 0 and 2, and the next start, 4, is past the size 3
                // and ends the loop.
                for (std::size_t start = 0; start <= value.size();) {
                    std::size_t end = value.find(',', start);
                    if (end == std::string_view::npos) end = value.size();
                    if (!joined.empty()) joined += ',';
                    joined += absolute(value.substr(start, end - start));
                    start = end + 1;
                }
                return std::string(flag) + joined;
            }
            return std::string(flag) + (flag == "-artifact_prefix=" ? absolutePrefix(value) : absolute(value));
        }
    }
    return std::string(argument);
}

}  // namespace

void prepareFuzzingProcess(int* argc, char*** argv) {
    // Static, because argv points into these strings for the rest of the process.
    static std::vector<std::string> arguments;
    static std::vector<char*> argumentPointers;
    bool hasArtifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string_view argument = (*argv)[i];
        hasArtifactPrefix |= argument.substr(0, 17) == "-artifact_prefix=";
        arguments.push_back(i == 0 ? std::string(argument) : rewrittenArgument(argument));
    }
    if (!hasArtifactPrefix) arguments.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
    // Pointers are taken only after the last push_back: growth of the vector moves the strings,
    // and short ones hold their characters inside themselves.
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    // argv ends in a null pointer that argc doesn't count.
    argumentPointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = argumentPointers.data();

    std::string pattern = (std::filesystem::temp_directory_path() / "fontsheet-fuzz-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so afterwards pattern holds the real directory name.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("fontsheet fuzzing: cannot make a temporary directory");
        std::exit(2);
    }
    privateDirectory = pattern;
    std::atexit(removePrivateDirectory);

    setReportOutput(discardedReport);
    std::cerr.rdbuf(discardingBuffer);
}

void enterPrivateDirectory() {
    // A static initialiser runs once, so later inputs cost only a check.
    static const bool entered = [] {
        std::filesystem::current_path(privateDirectory);
        return true;
    }();
    (void)entered;
}

std::string_view takePart(std::string_view& input) {
    if (input.size() < 4) {
        const std::string_view rest = input;
        input = {};
        return rest;
    }
    const std::uint32_t length = readBigEndian32(reinterpret_cast<const std::uint8_t*>(input.data()));
    input.remove_prefix(4);
    // substr cuts an overlong length to what is left, hence part.size() below and not length. With
    // 2 before "abc" the part is "ab" and "c" remains; with 9 it is "abc" and nothing remains.
    const std::string_view part = input.substr(0, length);
    input.remove_prefix(part.size());
    return part;
}

FontWithDescriptor takeFontWithDescriptor(std::string_view input, std::size_t largestPageCount) {
    FontWithDescriptor parts;
    parts.font = takePart(input);
    parts.descriptor = takePart(input);
    while (!input.empty() && parts.pages.size() < largestPageCount) parts.pages.push_back(takePart(input));
    return parts;
}

}  // namespace fontsheet::fuzzing
