#include "common/exclusive_file.hpp"

#include <fcntl.h>

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace fontsheet {

// The C library's "x" mode of fopen is not to be relied on: Windows' C
// runtime either rejects it or ignores it, and then opens whatever is there.
// The system's own create-new flag is exact everywhere.
std::FILE* createFileExclusively(const std::filesystem::path& path, int& error) {
    errno = 0;
#if defined(_WIN32)
    const int descriptor =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
#if defined(_WIN32)
    std::FILE* file = _fdopen(descriptor, "wb");
#else
    std::FILE* file = fdopen(descriptor, "wb");
#endif
    if (file == nullptr) {
        error = errno;
#if defined(_WIN32)
        _close(descriptor);
#else
        close(descriptor);
#endif
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return nullptr;
    }
    error = 0;
    return file;
}

}  // namespace fontsheet
