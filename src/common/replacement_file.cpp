/*
 * Writes a file's new content beside its target and renames it into place. create() refuses the
 * font recorded by the protect functions, then opens a randomly named file; the caller writes
 * through file(), and commit() closes and renames, or only renames if close() already ran. An
 * empty temporary_ means there is nothing to rename or remove, and a null file_ that nothing is
 * open. Failures after creation go through discard(), as does the destructor.
 */
#include "common/replacement_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

#include "common/exclusive_file.hpp"
#include "common/failure.hpp"
#include "common/interruption_cleanup.hpp"
#include "common/run_context.hpp"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fontsheet {
namespace {

// Names taken by stale files or other runs are passed over; this many clashes
// in a row mean something else is wrong.
constexpr int temporaryNameAttempts = 100;
constexpr int randomNameCharacters = 8;

// The generator is seeded once per process, at the first call, and then continues its sequence, so
// a retry after a name clash gets a new name. The process number is mixed in so that two processes
// started at the same clock reading still differ.
std::string randomNamePart() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator = [] {
        std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (const std::exception&) {
            // the clock alone still differs between runs
        }
#if !defined(_WIN32)
        seed ^= static_cast<std::uint64_t>(getpid()) << 48;
#endif
        return std::mt19937_64(seed);
    }();
    // The array's size is 63 with its terminating zero, so 61 is the index of the last usable
    // character; the distribution includes both ends.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string part;
    for (int i = 0; i < randomNameCharacters; ++i) part += alphabet[pick(generator)];
    return part;
}

#if defined(_WIN32)

bool isProtectedFont(const std::filesystem::path& target) {
    const std::filesystem::path& protectedFont = runContext().protectedFont.path;
    if (protectedFont.empty()) return false;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(target, error);
    if (error || !std::filesystem::exists(status)) return false;
    if (std::filesystem::is_symlink(status)) return false;  // the link is replaced, the font stays
    const bool same = std::filesystem::equivalent(target, protectedFont, error);
    if (!error) return same;
    // Reached when the two files could not be compared directly; the normalized absolute paths
    // decide instead, in the form protectFromReplacement stored.
    return std::filesystem::absolute(target, error).lexically_normal() == protectedFont;
}

#else

bool isProtectedFont(const std::filesystem::path& target) {
    const ProtectedFile& protectedFont = runContext().protectedFont;
    if (!protectedFont.known) return false;
    struct stat status {};
    // lstat: a symbolic link at the target is replaced itself, so only the
    // font's own name counts.
    return lstat(target.c_str(), &status) == 0 && status.st_dev == protectedFont.device &&
           status.st_ino == protectedFont.inode;
}

#endif

}  // namespace

void protectFromReplacement(const std::filesystem::path& font) {
    ProtectedFile& protectedFont = runContext().protectedFont;
#if defined(_WIN32)
    std::error_code error;
    protectedFont.path = std::filesystem::absolute(font, error).lexically_normal();
    if (error) protectedFont.path = font;
#else
    struct stat status {};
    // Cleared first, so that a failed stat leaves no font protected rather than the previous one.
    protectedFont = {};
    // stat follows links, unlike the lstat used for the target: a font opened through a symbolic
    // link is recorded as the file behind it. An output naming the link may replace the link, one
    // naming the file itself is refused.
    if (stat(font.c_str(), &status) == 0) protectedFont = {true, status.st_dev, status.st_ino};
#endif
}

void protectStandardInputFromReplacement() {
    ProtectedFile& protectedFont = runContext().protectedFont;
#if defined(_WIN32)
    protectedFont.path.clear();
#else
    struct stat status {};
    protectedFont = {};
    if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        protectedFont = {true, status.st_dev, status.st_ino};
    }
#endif
}

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {}

ReplacementFile::~ReplacementFile() { discard(); }

MaybeFailure ReplacementFile::create() {
    if (isProtectedFont(target_)) {
        return runFailure(target_.string() + " is the font being read");
    }
    CreatedFile created;
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        std::filesystem::path candidate = target_;
        candidate += ".tmp." + randomNamePart();
        // Held from before the file exists until it is registered, so that an interruption cannot
        // fall between the two and leave a file that nobody removes.
        const InterruptionsHeld held;
        created = createFileExclusively(candidate);
        if (created.file != nullptr) {
            registerTemporaryFile(candidate);
            file_ = created.file;
            temporary_ = std::move(candidate);
            return std::nullopt;
        }
        // Only a name clash is worth another name. Any other error would recur, so it ends the
        // loop and is reported below.
        if (!created.nameTaken) break;
    }
    return runFailure("cannot create a temporary file beside " + target_.string() + ": " + created.error.message());
}

// On success temporary_ stays set, which is what lets a later commit() rename the closed file.
MaybeFailure ReplacementFile::close() {
    if (file_ == nullptr) return runFailure("no temporary file beside " + target_.string() + " to put in place");
    const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    // Saved at once, because fclose may overwrite errno; the message prefers the write's error to
    // the close's.
    const int writeError = errno;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    // The stream is gone even when fclose fails, so the pointer is dropped before discard() could
    // close it a second time.
    file_ = nullptr;
    if (!written || !closed) {
        // Built before discard(), which clears the path the message names.
        Failure failure = runFailure("cannot write " + temporary_.string() + ": " + systemReason(!written ? writeError : closeError));
        discard();
        return failure;
    }
    return std::nullopt;
}

MaybeFailure ReplacementFile::commit() {
    if (file_ != nullptr) {
        if (MaybeFailure failure = close()) return failure;
    }
    // Empty when create() has not succeeded, or when the file was already committed or discarded.
    if (temporary_.empty()) return runFailure("no temporary file beside " + target_.string() + " to put in place");
    // The rename and the removal from the register belong together: between them, the registered
    // name no longer belongs to a file of this run.
    const InterruptionsHeld held;
    std::error_code renameError;
    std::filesystem::rename(temporary_, target_, renameError);
    if (renameError) {
        Failure failure = runFailure("cannot rename " + temporary_.string() + " over " + target_.string() + ": " + renameError.message());
        discard();
        return failure;
    }
    forgetTemporaryFile(temporary_);
    // Leaves the destructor nothing to remove.
    temporary_.clear();
    return std::nullopt;
}

// May be called repeatedly: each part runs only while its member is set, and resets it.
void ReplacementFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        const InterruptionsHeld held;
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        forgetTemporaryFile(temporary_);
        temporary_.clear();
    }
}

}  // namespace fontsheet
