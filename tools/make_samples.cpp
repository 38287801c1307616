// Writes the sample fonts shipped under samples/: run from the repository
// root, or pass the samples directory (and the typeface directory).

#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/sample_fonts.hpp"

int main(int argc, char* argv[]) {
    const std::filesystem::path directory = argc > 1 ? argv[1] : "samples";
    const std::filesystem::path typefaces = argc > 2 ? argv[2] : FONTSHEET_TYPEFACE_DIRECTORY;
    try {
        fontsheet::tools::writeSampleFonts(directory, typefaces);
    } catch (const std::exception& failure) {
        std::cerr << "fontsheet_make_samples: " << failure.what() << '\n';
        return 1;
    }
    std::cout << "wrote samples to " << directory.string() << '\n';
    return 0;
}
