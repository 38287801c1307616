#include "files/text_file.hpp"

#include <cstdio>

#include "files/replacement_file.hpp"

namespace fontsheet {

MaybeFailure writeTextFile(const std::filesystem::path& target, const std::string& text) {
    ReplacementFile file(target);
    if (MaybeFailure failure = file.create()) return failure;
    // A short write sets the stream's error, which the commit reports.
    std::fwrite(text.data(), 1, text.size(), file.file());
    return file.commit();
}

}  // namespace fontsheet
