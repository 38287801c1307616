// The descriptor reader on one input in any of its forms; an input that
// opens with the binary form's magic is read as that, so most of the seed
// corpus exercises the binary blocks. What is read must hold what the
// reader promises: ids unique, pages named, rectangles inside their page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "bmfont/bmfont_reader.hpp"
#include "fuzz_environment.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fontsheet::fuzzing::prepareFuzzingProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fontsheet::BmfontDescriptorFile read;
    if (fontsheet::parseBmfontDescriptor(bytes, "fuzz.fnt", read)) return 0;
    std::vector<bool> seen(fontsheet::largestCharacterCode + 1, false);
    for (const fontsheet::DescriptorCharacter& character : read.characters) {
        const bool inside = character.x >= 0 && character.y >= 0 && character.x + character.width <= read.scaleW &&
                            character.y + character.height <= read.scaleH;
        if (character.id > fontsheet::largestCharacterCode || seen[character.id] || !inside ||
            character.page >= read.pageFiles.size())
            std::abort();
        seen[character.id] = true;
    }
    return 0;
}
