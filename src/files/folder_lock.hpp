#pragma once
// An exclusive advisory lock on a folder, held for the object's lifetime, so
// that runs replacing a set of files there (a bitmap font's descriptor and
// its pages) take turns and the set is always one run's. Waiting runs wait
// for as long as the holder writes. The folder itself is locked (on Windows,
// a named mutex of the folder's path), so nothing is left behind; where the
// system offers no such lock, runs go ahead unlocked.

#include <filesystem>

namespace fontsheet {

class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
#if defined(_WIN32)
    void* mutex_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

}  // namespace fontsheet
