// Writes the sample fonts shipped under samples/ (run from the repository root,
// or pass the samples directory).

#include <filesystem>
#include <iostream>

#include "support/font_writer.hpp"
#include "support/program_runner.hpp"

using namespace fontsheet::testing;

int main(int argc, char* argv[]) {
    const std::filesystem::path directory = argc > 1 ? argv[1] : "samples";
    std::filesystem::create_directories(directory);
    writeFile(directory / "minimal.fsh", FontWriter().block("INF1", Bytes(24, 0)).bytes());
    std::cout << "wrote samples to " << directory.string() << '\n';
    return 0;
}
