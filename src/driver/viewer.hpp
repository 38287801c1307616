#pragma once

#include <filesystem>

namespace fontsheet {

// Opens an image that the user named (-o) in the desktop's viewer, without
// ever handing its name to a command interpreter: on Windows through the
// system's own open operation, elsewhere through the desktop's opener run
// without a shell. Does not wait for the viewer.
void openInViewer(const std::filesystem::path& image);

}  // namespace fontsheet
