#include "driver/run.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "common/report_stream.hpp"
#include "driver/block_walker.hpp"
#include "driver/interpreter_commands.hpp"
#include "driver/standard_streams.hpp"

namespace fontsheet {

int runFontsheet(int argc, char* argv[]) {
    writeStandardStreamsUntranslated();
    if (argc < 2 || argv[1] == nullptr) return 1;
    const char* path = argv[1];
    // A directory opens on some systems but can never be read as a font.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return 1;
    std::ios::sync_with_stdio(false);
    {
        std::ifstream font(path, std::ios::in | std::ios::binary);
        if (!font.is_open()) return 1;
        printText("reading ");
        printText(path);
        endLine();
        walkBlocks(font);
    }
    runInterpreterCommand("start out.dds");
    runInterpreterCommand("pause");
    return 0;
}

}  // namespace fontsheet
