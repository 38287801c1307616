/*
 * Takes the lock in the constructor, waiting while another run holds it, and gives it up in the
 * destructor, with one implementation for Windows and one for POSIX systems. The handle is stored
 * only once the lock is held, so a null mutex_ or a negative descriptor_ means unlocked and leaves
 * the destructor nothing to do. A failure is not reported: the object exists without a lock.
 */
#include "files/folder_lock.hpp"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fontsheet {

#if defined(_WIN32)

namespace {

// A mutex name may not hold a backslash: the folder's path goes in hashed.
std::wstring mutexNameOf(const std::filesystem::path& folder) {
    std::error_code error;
    // Different spellings of one folder must lead to one mutex name, so links and dot components
    // are resolved before hashing.
    std::filesystem::path absolute = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, error);
    if (error) absolute = std::filesystem::absolute(folder, error);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the lowercase UTF-16 units
    for (wchar_t unit : absolute.native()) {
        hash ^= static_cast<std::uint64_t>(towlower(unit));
        hash *= 1099511628211ull;
    }
    wchar_t digits[17];
    // The lowest four bits go last: a hash ending in 3f puts f at index 15 and 3 at index 14.
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789abcdef"[hash & 15];
    digits[16] = L'\0';
    return std::wstring(L"Local\\fontsheet-folder-") + digits;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& folder) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexNameOf(folder).c_str());
    if (mutex == nullptr) return;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    // An abandoned mutex (its holder ended) is held now all the same.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    mutex_ = mutex;
}

FolderLock::~FolderLock() {
    if (mutex_ == nullptr) return;
    ReleaseMutex(static_cast<HANDLE>(mutex_));
    CloseHandle(static_cast<HANDLE>(mutex_));
}

#else

FolderLock::FolderLock(const std::filesystem::path& folder) {
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    const int descriptor = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    int locked = 0;
    do {
        // A signal can break off the wait with EINTR, which is no refusal, so the wait starts
        // again.
        locked = flock(descriptor, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

FolderLock::~FolderLock() {
    if (descriptor_ < 0) return;
    flock(descriptor_, LOCK_UN);
    close(descriptor_);
}

#endif

}  // namespace fontsheet
