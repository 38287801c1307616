#pragma once
// Which file a name or an open stream is, asked one way wherever the run
// needs to know whether two are one file (an output and the font being read,
// two outputs, an output and the report, the report and the diagnostics) or
// whether one is the null device.

#include <filesystem>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace fontsheet {

struct FileIdentity {
    bool exists = false;  // something is there, and the system says what
    bool regular = false;  // a regular file
    bool nullDevice = false;  // the null device, which keeps nothing
#if defined(_WIN32)
    unsigned long volume = 0;
    unsigned long long index = 0;
#else
    dev_t device = 0;
    ino_t inode = 0;
#endif
};

// The file `path` names, symbolic links followed (a link to a file is that
// file); nothing exists where the name names nothing.
FileIdentity identityOf(const std::filesystem::path& path);

#if !defined(_WIN32)
// The file open as `descriptor`.
FileIdentity identityOfDescriptor(int descriptor);
// The file a status taken earlier describes.
FileIdentity identityOfStatus(const struct stat& status);
#endif

// Whether both exist and are one file, under any names. The null device is
// one file like any other here; callers that treat it as none say so.
bool sameFile(const FileIdentity& first, const FileIdentity& second);

}  // namespace fontsheet
