/*
 * Opens a file once, classifies it from the open handle or descriptor, and then reads its bytes
 * from that same handle, with one implementation for Windows and one for POSIX. The constructor
 * settles the outcome and size; readInto is meant to follow only when the outcome is `read`, and
 * it continues from the current file position. The destructor closes whatever was opened,
 * including a folder or device that was turned down.
 */
#include "files/whole_file.hpp"

#include <algorithm>
#include <cerrno>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fontsheet {

#if defined(_WIN32)

WholeFileSource::WholeFileSource(const std::filesystem::path& path) {
    // Shared for every access, so that an editor may replace or delete the
    // file while it is read; a folder opens too, to be told apart.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        outcome_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? WholeFileOutcome::missing
                                                                                  : WholeFileOutcome::unreadable;
        return;
    }
    // Stored before the checks below, so that the destructor closes the handle on their early
    // return too.
    handle_ = handle;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        outcome_ = WholeFileOutcome::notRegular;
        return;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301 bytes.
    size_ = (std::uintmax_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    outcome_ = WholeFileOutcome::read;
}

WholeFileSource::~WholeFileSource() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

bool WholeFileSource::readInto(void* destination, std::uintmax_t count) {
    auto* at = static_cast<char*>(destination);
    while (count > 0) {
        // ReadFile counts in 32 bits, so larger requests go in pieces of at most 1 GiB; 2.5 GiB
        // takes at least three calls.
        const auto wanted = static_cast<DWORD>(std::min<std::uintmax_t>(count, DWORD{1} << 30));
        DWORD got = 0;
        // Success with zero bytes means the end of the file: the file is shorter than `count`.
        if (!ReadFile(handle_, at, wanted, &got, nullptr) || got == 0) return false;
        at += got;
        count -= got;
    }
    return true;
}

#else

WholeFileSource::WholeFileSource(const std::filesystem::path& path) {
    int descriptor = -1;
    do {
        // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        outcome_ = errno == ENOENT || errno == ENOTDIR ? WholeFileOutcome::missing : WholeFileOutcome::unreadable;
        return;
    }
    descriptor_ = descriptor;
    struct stat status {};
    // On failure the outcome keeps its initial value, `unreadable`.
    if (fstat(descriptor, &status) != 0) return;
    if (!S_ISREG(status.st_mode)) {
        outcome_ = WholeFileOutcome::notRegular;
        return;
    }
    size_ = static_cast<std::uintmax_t>(status.st_size);
    outcome_ = WholeFileOutcome::read;
}

WholeFileSource::~WholeFileSource() {
    if (descriptor_ >= 0) close(descriptor_);
}

bool WholeFileSource::readInto(void* destination, std::uintmax_t count) {
    auto* at = static_cast<char*>(destination);
    while (count > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uintmax_t>(count, std::size_t{1} << 30));
        const ssize_t got = read(descriptor_, at, wanted);
        // A signal that interrupts the call before any byte arrives is no failure; the same piece
        // is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        count -= static_cast<std::uintmax_t>(got);
    }
    return true;
}

#endif

}  // namespace fontsheet
