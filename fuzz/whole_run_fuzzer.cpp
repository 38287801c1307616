// One whole run of the program on an in-memory font file: the walk, every
// block reader, the decoders, "out.dds" and the closing glyph report.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "driver/block_walker.hpp"
#include "fuzz_environment.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fontsheet::fuzzing::enterPrivateDirectory();
    fontsheet::resetRunState();
    std::istringstream font(std::string(reinterpret_cast<const char*>(data), size), std::ios::in | std::ios::binary);
    fontsheet::walkBlocks(font);
    fontsheet::resetRunState();
    return 0;
}
