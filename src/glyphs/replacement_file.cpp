/*
 * Writes to a temporary file beside the target and renames it into place on commit. The order is
 * create(), writes through file(), then commit(); the members file_ and temporary_ record what
 * still has to be cleaned up, and discard() acts on just those. Destruction without a commit
 * therefore removes the temporary file.
 */
#include "glyphs/replacement_file.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/exclusive_file.hpp"

namespace fontsheet {
namespace {

constexpr int temporaryNameAttempts = 100;

std::string describeErrno(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

}  // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::create() {
    int error = 0;
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        std::filesystem::path candidate = target_;
        // Names tried are the target plus .tmp, then .tmp1 up to .tmp99.
        candidate += attempt == 0 ? std::string(".tmp") : ".tmp" + std::to_string(attempt);
        file_ = createFileExclusively(candidate, error);
        if (file_ != nullptr) {
            temporary_ = std::move(candidate);
            return true;
        }
        // Only a name already taken is worth another try; other errors would most likely repeat.
        if (error != EEXIST) break;
    }
    failure_ = "cannot create a temporary file beside " + target_.string() + ": " + describeErrno(error);
    return false;
}

bool ReplacementFile::commit() {
    if (file_ == nullptr) return false;
    // The flush pushes out buffered bytes, and ferror also reports a write that failed earlier.
    const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file_) == 0;
    // fclose releases the stream even when it fails, so discard() must not close it again.
    file_ = nullptr;
    if (!written || !closed) {
        failure_ = "cannot write " + temporary_.string() + ": " + describeErrno(writeError);
        discard();
        return false;
    }
    std::error_code renameError;
    std::filesystem::rename(temporary_, target_, renameError);
    if (renameError) {
        failure_ = "cannot replace " + target_.string() + ": " + renameError.message();
        discard();
        return false;
    }
    // The name no longer belongs to this object; clearing it keeps the destructor from removing
    // anything there.
    temporary_.clear();
    return true;
}

void ReplacementFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
}

}  // namespace fontsheet
