#pragma once
// Creating a file that must not exist yet, the same way on every platform.

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fontsheet {

struct CreatedFile {
    std::FILE* file = nullptr;  // open for binary writing; nullptr on failure
    std::error_code error;
    bool nameTaken = false;  // the failure was only that something exists under the name
};

// Creates `path` and opens it for binary writing, only when nothing at all
// exists under that name: an existing file, directory or symbolic link (even
// a dangling one) is never opened, followed or truncated. The new file's mode
// is 0666 less the umask, as for any file the user creates. On Windows it may
// be deleted while still open, so that an interrupted run can remove it.
CreatedFile createFileExclusively(const std::filesystem::path& path);

}  // namespace fontsheet
