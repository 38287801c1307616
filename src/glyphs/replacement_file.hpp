#pragma once
// Replaces a file as a whole: the new content goes to a fresh temporary file
// in the same directory, which is renamed over the target once it is
// complete. Until then, and whenever anything fails, the target stays as it
// was. A symbolic link at the target is replaced, never followed.

#include <cstdio>
#include <filesystem>
#include <string>

namespace fontsheet {

class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file; false (with `failure()` set) when no fresh
    // one could be made.
    bool create();
    std::FILE* file() const { return file_; }
    // Closes the temporary file and renames it over the target. False (with
    // `failure()` set, temporary file removed) when a write, the close or the
    // rename failed.
    bool commit();
    const std::string& failure() const { return failure_; }

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
    std::string failure_;
};

}  // namespace fontsheet
