#pragma once
// Creating a file that must not exist yet, the same way on every platform.

#include <cstdio>
#include <filesystem>

namespace fontsheet {

// Creates `path` and opens it for binary writing, only when nothing at all
// exists under that name: an existing file, directory or symbolic link (even
// a dangling one) is never opened, followed or truncated. On failure returns
// nullptr and sets `error` to the errno value (EEXIST when the name is taken).
std::FILE* createFileExclusively(const std::filesystem::path& path, int& error);

}  // namespace fontsheet
