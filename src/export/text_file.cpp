#include "export/text_file.hpp"

#include <cstdio>

#include "common/replacement_file.hpp"

namespace fontsheet {

bool writeTextFile(const std::filesystem::path& target, const std::string& text, std::string& failure) {
    ReplacementFile file(target);
    if (!file.create()) {
        failure = file.failure();
        return false;
    }
    // A short write sets the stream's error, which the commit reports.
    std::fwrite(text.data(), 1, text.size(), file.file());
    if (!file.commit()) {
        failure = file.failure();
        return false;
    }
    return true;
}

}  // namespace fontsheet
