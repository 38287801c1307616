#pragma once
// Replaces a file as a whole: the new content goes to a fresh temporary file
// in the same directory, which is renamed over the target once it is
// complete. Until then, and whenever anything fails, the target stays as it
// was. A symbolic link at the target is replaced, never followed. The
// temporary file is registered for removal should a signal end the run.
//
// A target that is a stream rather than a file (a character device, a FIFO,
// a socket, also through a symbolic link) cannot be replaced: it is written
// directly. A block device is refused.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"

namespace fontsheet {

// The font being read is never replaced, whatever output name it shares; a
// later call names another font in its place. Only a regular file needs it:
// a stream target is written in place, never replaced.
void protectFromReplacement(const std::filesystem::path& font);
// The same for a font read from standard input, when that is a file (a pipe
// has no name to replace). Where file identities are unavailable (Windows) it
// protects nothing.
void protectStandardInputFromReplacement();

// The temporary file's name beside `target`: its file name, cut to fit the
// file system's 255-byte limit where needed, then ".tmp." and `randomPart`.
std::filesystem::path temporaryNameBeside(const std::filesystem::path& target, const std::string& randomPart);

// Creates the folders on the way to `folder` that do not exist yet, outermost
// first, and appends each one made to `created` (registered for removal
// should a signal end the run). The failure when one cannot be made; those
// made until then are removed again.
MaybeFailure createMissingFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& created);
// Removes the folders createMissingFolders made, innermost first, where they
// are still empty.
void removeCreatedFolders(std::vector<std::filesystem::path>& created);
// Keeps them: they hold an output now.
void keepCreatedFolders(std::vector<std::filesystem::path>& created);

class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the missing folders on the way to the target and the temporary
    // file, named after the target with ".tmp." and a random part, or opens a
    // stream target for writing; the failure (folders it made removed) when
    // neither could be done or the target is the font being read.
    MaybeFailure create();
    std::FILE* file() const { return file_; }
    // Where the bytes go: the temporary file, or the stream target itself.
    const std::filesystem::path& writtenPath() const { return written_; }
    // Closes the file, complete, to be renamed later. The failure (temporary
    // file and the folders made for it removed) when a write or the close
    // failed.
    MaybeFailure close();
    // Closes the file (unless closed already) and renames the temporary file
    // over the target. The failure (temporary file and the folders made for
    // it removed) when a write, the close or the rename failed.
    MaybeFailure commit();

private:
    // Nothing when the target is no stream; else the stream opened in
    // `file_`, or the failure.
    std::optional<MaybeFailure> openStreamTarget();
    void discard();

    std::filesystem::path target_;
    std::filesystem::path written_;
    std::filesystem::path temporary_;  // empty when none is in place
    std::vector<std::filesystem::path> createdFolders_;
    std::FILE* file_ = nullptr;
    bool closed_ = false;  // complete, waiting to be renamed
};

}  // namespace fontsheet
