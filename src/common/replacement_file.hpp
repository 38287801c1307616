#pragma once
// Replaces a file as a whole: the new content goes to a fresh temporary file
// in the same directory, which is renamed over the target once it is
// complete. Until then, and whenever anything fails, the target stays as it
// was. A symbolic link at the target is replaced, never followed. The
// temporary file is registered for removal should a signal end the run.

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/failure.hpp"

namespace fontsheet {

// The font being read is never replaced, whatever output name it shares; a
// later call names another font in its place.
void protectFromReplacement(const std::filesystem::path& font);
// The same for a font read from standard input, when that is a file (a pipe
// has no name to replace). Where file identities are unavailable (Windows) it
// protects nothing.
void protectStandardInputFromReplacement();

class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file, named after the target with ".tmp." and a
    // random part; the failure when no fresh one could be made or the target
    // is the font being read.
    MaybeFailure create();
    std::FILE* file() const { return file_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // Closes the temporary file, complete, to be renamed later. The failure
    // (temporary file removed) when a write or the close failed.
    MaybeFailure close();
    // Closes the temporary file (unless closed already) and renames it over
    // the target. The failure (temporary file removed) when a write, the
    // close or the rename failed.
    MaybeFailure commit();

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace fontsheet
