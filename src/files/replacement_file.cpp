/*
 * Writes an output beside its target and renames it into place, or writes straight into the target
 * when that is a stream. create picks between the two and opens file_, the caller writes to it,
 * close checks that the bytes arrived, and commit renames; discard undoes whatever is still
 * pending and also runs from the destructor. temporary_ and createdFolders_ record what there is
 * to undo, and the same paths are registered with the interruption cleanup. Each change on disk
 * and its registration happen under one InterruptionsHeld, so a signal handler does not see one
 * without the other.
 */
#include "files/replacement_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "common/failure.hpp"
#include "common/run_context.hpp"
#include "files/exclusive_file.hpp"
#include "files/file_identity.hpp"
#include "files/interruption_cleanup.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fontsheet {
namespace {

// Names taken by stale files or other runs are passed over; this many clashes
// in a row mean something else is wrong.
constexpr int temporaryNameAttempts = 100;
constexpr int randomNameCharacters = 8;
// The longest file name (one path component) that common file systems take,
// in bytes (UTF-16 units on Windows).
constexpr std::size_t longestFileName = 255;
// On Windows a file cannot be replaced while any other process holds it open,
// even for a moment (another run checking whether it is its font, a virus
// scanner, an indexer): the rename is tried again for this long.
[[maybe_unused]] constexpr int renameAttempts = 100;
// The first try and at most 99 pauses of 20 ms: a rename that keeps failing is given up after
// about two seconds.
[[maybe_unused]] constexpr std::chrono::milliseconds renameRetryPause{20};

std::string randomNamePart() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded on the first call and kept, so that each retry after a name clash draws new
    // characters instead of repeating the taken name.
    static std::mt19937_64 generator = [] {
        std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (const std::exception&) {
            // the clock alone still differs between runs
        }
#if !defined(_WIN32)
        // The process number goes into the top 16 bits, so that runs started at the same clock
        // reading still tend to differ when no random device is available.
        seed ^= static_cast<std::uint64_t>(getpid()) << 48;
#endif
        return std::mt19937_64(seed);
    }();
    // The array's size counts the closing null: 62 characters make a size of 63, and the last
    // index to pick is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string part;
    for (int i = 0; i < randomNameCharacters; ++i) part += alphabet[pick(generator)];
    return part;
}

// A name cut at a byte count keeps whole characters: a UTF-8 sequence, or a
// UTF-16 surrogate pair, that the cut split is dropped.
[[maybe_unused]] void dropSplitCharacter(std::string& name) {
    // Steps back over continuation bytes to just past the last lead byte. A three-byte character
    // cut after e2 82 is found at e2, has 2 of its 3 bytes, and is dropped; a whole one is kept.
    std::size_t lead = name.size();
    while (lead > 0 && (static_cast<unsigned char>(name[lead - 1]) & 0xc0) == 0x80) --lead;
    if (lead == 0) return;
    --lead;
    const auto first = static_cast<unsigned char>(name[lead]);
    const std::size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
    if (name.size() - lead < length) name.resize(lead);
}

[[maybe_unused]] void dropSplitCharacter(std::wstring& name) {
    // A high surrogate at the end has lost its low half to the cut.
    if (!name.empty() && name.back() >= 0xd800 && name.back() <= 0xdbff) name.pop_back();
}

enum class StreamTarget { notAStream, opened, failed };

// Links followed: a link to the font names the font, and replacing the link
// would take the font's name from the user.
bool isProtectedFont(const std::filesystem::path& target) {
    const FileIdentity& protectedFont = runContext().protectedFont;
    return protectedFont.exists && sameFile(identityOf(target), protectedFont);
}

#if !defined(_WIN32)

// Returns a connected descriptor, or -1 with errno telling the reason, which openStreamTarget puts
// into its message.
int connectToSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    // The closing null must fit as well, so a name exactly as long as sun_path is refused too.
    if (name.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) return -1;
    fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    int result = 0;
    do {
        result = connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Closing may change errno, and the caller needs the reason the connection failed.
        const int error = errno;
        close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

#endif

}  // namespace

std::filesystem::path temporaryNameBeside(const std::filesystem::path& target, const std::string& randomPart) {
    using NameString = std::filesystem::path::string_type;
    const std::string suffixText = ".tmp." + randomPart;
    const NameString suffix(suffixText.begin(), suffixText.end());
    NameString name = target.filename().native();
    // With 8 random characters the suffix takes 13 units, so a name of 250 is cut to 242 and the
    // result is 255 long. Only the target's name is cut; the random part stays whole, since it
    // keeps the names apart.
    if (name.size() + suffix.size() > longestFileName) {
        name.resize(longestFileName - suffix.size());
        dropSplitCharacter(name);
    }
    return target.parent_path() / (name + suffix);
}

MaybeFailure createMissingFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& created) {
    std::vector<std::filesystem::path> missing;
    // Collects from the inside out until something exists: for out/a/b with only out present, this
    // gives out/a/b and then out/a, and the loop below makes them in reverse.
    for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        // The link itself is looked at, so a dangling link counts as present and no folder is made
        // in its place.
        if (std::filesystem::exists(std::filesystem::symlink_status(at, error))) break;
        missing.push_back(at);
        // A root is its own parent; without this the walk would not end.
        if (at == at.parent_path()) break;
    }
    for (auto next = missing.rbegin(); next != missing.rend(); ++next) {
        const InterruptionsHeld held;
        std::error_code error;
        // False without an error means the folder has appeared in the meantime. It is not this
        // run's, so it is neither registered nor removed later.
        if (std::filesystem::create_directory(*next, error)) {
            registerTemporaryFile(*next);
            created.push_back(*next);
        } else if (error) {
            // This takes a second InterruptionsHeld inside the first, which is allowed because
            // they nest.
            removeCreatedFolders(created);
            return runFailure("cannot create the folder " + next->string() + ": " + error.message());
        }
    }
    return std::nullopt;
}

void removeCreatedFolders(std::vector<std::filesystem::path>& created) {
    const InterruptionsHeld held;
    for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
        std::error_code ignored;  // a folder that holds something stays
        std::filesystem::remove(*folder, ignored);
        // Forgotten even when the removal failed: a folder that others have filled is no longer
        // this run's to remove.
        forgetTemporaryFile(*folder);
    }
    created.clear();
}

void keepCreatedFolders(std::vector<std::filesystem::path>& created) {
    const InterruptionsHeld held;
    for (const std::filesystem::path& folder : created) forgetTemporaryFile(folder);
    created.clear();
}

void protectFromReplacement(const std::filesystem::path& font) {
    const FileIdentity identity = identityOf(font);
    // Anything but a regular file stores an empty identity, so that of a font named earlier is not
    // left in force.
    runContext().protectedFont = identity.regular ? identity : FileIdentity{};
}

void protectStandardInputFromReplacement() {
#if defined(_WIN32)
    runContext().protectedFont = {};
#else
    const FileIdentity identity = identityOfDescriptor(STDIN_FILENO);
    runContext().protectedFont = identity.regular ? identity : FileIdentity{};
#endif
}

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {}

ReplacementFile::~ReplacementFile() { discard(); }

// The result has three states: nothing sends create on to the temporary file, a value without a
// failure means file_ is open on the stream, and a value with one ends create.
std::optional<MaybeFailure> ReplacementFile::openStreamTarget() {
#if defined(_WIN32)
    return std::nullopt;
#else
    struct stat followed {};
    // stat follows links, so a link to a device counts as a stream. A target that does not exist
    // yet fails here and takes the way of an ordinary file.
    if (stat(target_.c_str(), &followed) != 0) return std::nullopt;
    if (S_ISBLK(followed.st_mode)) {
        return runFailure("cannot write " + target_.string() + ": it is a block device, which fontsheet never writes");
    }
    const bool socketTarget = S_ISSOCK(followed.st_mode);
    if (!S_ISCHR(followed.st_mode) && !S_ISFIFO(followed.st_mode) && !socketTarget) return std::nullopt;
    int descriptor = -1;
    if (socketTarget) {
        descriptor = connectToSocket(target_);
    } else {
        // A FIFO waits here for its reader, as any writer to it does.
        do {
            descriptor = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } while (descriptor < 0 && errno == EINTR);
    }
    if (descriptor < 0) return runFailure("cannot open " + target_.string() + ": " + systemReason(errno));
    // Sockets are left out of the comparison: the connected descriptor is a new socket with an
    // identity of its own, not that of the path.
    if (!socketTarget && !sameFile(identityOfDescriptor(descriptor), identityOfStatus(followed))) {
        // Replaced by something else since it was looked at: replace that.
        ::close(descriptor);
        return std::nullopt;
    }
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return runFailure("cannot open " + target_.string() + ": " + systemReason(error));
    }
    // temporary_ stays empty, which is how commit and discard know that there is nothing to rename
    // or remove.
    written_ = target_;
    return MaybeFailure{};
#endif
}

MaybeFailure ReplacementFile::create() {
    // Comes before anything is opened or made, so a refusal leaves no folders behind.
    if (isProtectedFont(target_)) return runFailure(target_.string() + " is the font being read");
    if (std::optional<MaybeFailure> stream = openStreamTarget()) return *stream;
    if (MaybeFailure failure = createMissingFolders(target_.parent_path(), createdFolders_)) return failure;
    CreatedFile created;
    for (int attempt = 0; attempt < temporaryNameAttempts; ++attempt) {
        std::filesystem::path candidate = temporaryNameBeside(target_, randomNamePart());
        // Taken anew for each attempt, so that a pending signal gets through between two of them.
        const InterruptionsHeld held;
        created = createFileExclusively(candidate);
        if (created.file != nullptr) {
            registerTemporaryFile(candidate);
            file_ = created.file;
            temporary_ = candidate;
            written_ = std::move(candidate);
            return std::nullopt;
        }
        // Only a taken name is worth another draw; any other error would meet the next name as
        // well.
        if (!created.nameTaken) break;
    }
    removeCreatedFolders(createdFolders_);
    return runFailure("cannot create a temporary file beside " + target_.string() + ": " + created.error.message());
}

MaybeFailure ReplacementFile::close() {
    if (file_ == nullptr) return runFailure("no temporary file beside " + target_.string() + " to put in place");
    // The flush brings out errors of bytes still buffered, and ferror those of writes the caller
    // made earlier. Both are asked before fclose, after which the stream can no longer be used.
    const bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int writeError = errno;
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    // fclose ends the stream even when it fails, so the pointer is cleared before discard could
    // close it a second time.
    file_ = nullptr;
    if (!written || !closed) {
        Failure failure =
            runFailure("cannot write " + written_.string() + ": " + systemReason(!written ? writeError : closeError));
        discard();
        return failure;
    }
    closed_ = true;
    return std::nullopt;
}

MaybeFailure ReplacementFile::commit() {
    if (!closed_) {
        // Without an open file, as after a failed create or an earlier commit, close returns the
        // failure.
        if (MaybeFailure failure = close()) return failure;
    }
    closed_ = false;
    if (temporary_.empty()) return std::nullopt;  // a stream target, written in place
    // Held until the registrations are dropped, so that a handler sees the output either still
    // pending or fully in place.
    const InterruptionsHeld held;
    std::error_code renameError;
    std::filesystem::rename(temporary_, target_, renameError);
#if defined(_WIN32)
    // Access denied or a sharing violation (which the library reports as an
    // input/output error) while another process has the target open.
    for (int attempt = 1; attempt < renameAttempts &&
                          (renameError == std::errc::permission_denied || renameError == std::errc::io_error);
         ++attempt) {
        std::this_thread::sleep_for(renameRetryPause);
        renameError.clear();
        std::filesystem::rename(temporary_, target_, renameError);
    }
#endif
    if (renameError) {
        Failure failure = runFailure("cannot rename " + temporary_.string() + " over " + target_.string() + ": " +
                                     renameError.message());
        discard();
        return failure;
    }
    forgetTemporaryFile(temporary_);
    // With this and the folder list empty, discard in the destructor has nothing left to undo.
    temporary_.clear();
    keepCreatedFolders(createdFolders_);
    return std::nullopt;
}

// Each step tests or clears its own state, so a repeated call does no harm. The file is closed and
// removed before the folders, because a folder that still holds it could not be removed. Bytes
// already written to a stream target stay written.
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
    removeCreatedFolders(createdFolders_);
}

}  // namespace fontsheet
