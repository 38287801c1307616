#pragma once
// What every fuzz target needs before its first input: a private working
// directory for "out.dds", and a report and diagnostics that go nowhere.

#include <cstddef>
#include <string_view>
#include <vector>

namespace fontsheet::fuzzing {

// The next part of an input of parts, each behind its length (4 bytes
// big-endian): the part, or the rest when the length says more, or all that
// is left when fewer than 4 bytes are.
std::string_view takePart(std::string_view& input);

// An input of a font, a descriptor and at most `largestPageCount` pages, in
// that order, as parts.
struct FontWithDescriptor {
    std::string_view font;
    std::string_view descriptor;
    std::vector<std::string_view> pages;
};
FontWithDescriptor takeFontWithDescriptor(std::string_view input, std::size_t largestPageCount);

// Call once from LLVMFuzzerInitialize. Makes the path arguments absolute
// (libFuzzer reads and writes them after this call), sets the artifact
// prefix to the original directory unless one is given, makes a fresh
// temporary directory that is removed at exit, and sends the report and the
// diagnostics nowhere.
void prepareFuzzingProcess(int* argc, char*** argv);

// Call at the start of every input: the first call makes the temporary
// directory the working directory. Not earlier, because libFuzzer's -fork,
// -jobs and -merge start the program again by its path as given, which may be
// relative to the directory it was started in.
void enterPrivateDirectory();

}  // namespace fontsheet::fuzzing
