#include "files/exclusive_file.hpp"

#include <fcntl.h>

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fontsheet {

// The C library's "x" mode of fopen is not to be relied on: Windows' C
// runtime either rejects it or ignores it, and then opens whatever is there.
// The system's own create-new flag is exact everywhere.
CreatedFile createFileExclusively(const std::filesystem::path& path) {
    CreatedFile created;
#if defined(_WIN32)
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        created.error = std::error_code(static_cast<int>(error), std::system_category());
        created.nameTaken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return created;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        created.error = std::error_code(errno, std::generic_category());
        CloseHandle(handle);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return created;
    }
    created.file = _fdopen(descriptor, "wb");
#else
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        created.error = std::error_code(errno, std::generic_category());
        created.nameTaken = errno == EEXIST;
        return created;
    }
    created.file = fdopen(descriptor, "wb");
#endif
    if (created.file == nullptr) {
        created.error = std::error_code(errno, std::generic_category());
#if defined(_WIN32)
        _close(descriptor);
#else
        close(descriptor);
#endif
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return created;
}

}  // namespace fontsheet
