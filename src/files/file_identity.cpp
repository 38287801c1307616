/*
 * Reduces a path, an open descriptor or an earlier status to one identity, so that files can be
 * compared whatever they are called. Windows tells files apart by volume and file index, other
 * systems by device and inode. A failed lookup gives an identity that does not exist, and sameFile
 * matches that with nothing, not even another like it.
 */
#include "files/file_identity.hpp"

#include <optional>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace fontsheet {
namespace {

#if !defined(_WIN32)
// Looked up once: every output and the standard streams are compared with it.
// None where there is no null device to be found (a bare container).
std::optional<dev_t> nullDeviceNumber() {
    // The static keeps the first call's answer, a failed lookup included.
    static const std::optional<dev_t> number = []() -> std::optional<dev_t> {
        struct stat nullDevice {};
        if (stat("/dev/null", &nullDevice) != 0 || !S_ISCHR(nullDevice.st_mode)) return std::nullopt;
        // `st_rdev` is the device the node stands for; `st_dev` would be the file system that
        // holds the node.
        return nullDevice.st_rdev;
    }();
    return number;
}

#endif

}  // namespace

#if defined(_WIN32)

FileIdentity identityOf(const std::filesystem::path& path) {
    FileIdentity identity;
    // No access asked for: another program's open file, and a folder, still tell what they are.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return identity;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information)) {
        identity.exists = true;
        identity.regular =
            GetFileType(handle) == FILE_TYPE_DISK && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        identity.volume = information.dwVolumeSerialNumber;
        // The halves form one 64-bit number: high 1 and low 2 give 0x100000002.
        identity.index =
            (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    }
    CloseHandle(handle);
    return identity;
}

bool sameFile(const FileIdentity& first, const FileIdentity& second) {
    return first.exists && second.exists && first.volume == second.volume && first.index == second.index;
}

#else

FileIdentity identityOfStatus(const struct stat& status) {
    FileIdentity identity;
    identity.exists = true;
    identity.regular = S_ISREG(status.st_mode);
    // An empty optional equals no number, so this is false where no null device was found.
    identity.nullDevice = S_ISCHR(status.st_mode) && nullDeviceNumber() == status.st_rdev;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
}
FileIdentity identityOf(const std::filesystem::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return {};
    return identityOfStatus(status);
}

FileIdentity identityOfDescriptor(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return {};
    return identityOfStatus(status);
}

// Inode numbers are unique only within a device, so both must agree.
bool sameFile(const FileIdentity& first, const FileIdentity& second) {
    return first.exists && second.exists && first.device == second.device && first.inode == second.inode;
}

#endif

}  // namespace fontsheet
