/*
 * Finds, checks and deletes the cache folders that the Hearthcast module reports. The module's
 * listing function is looked up at run time, so a system without it gives an empty list. The
 * methods share no state; a caller should ask isInUse() before remove(), which does not check for
 * itself.
 */
#include "songlibrary/Daemon/purge/SVDHearthcastCacheFolders.h"

#include "platform/foundation/DevicePath.h"
#include "platform/hearthcast/HZHearthcast.h"
#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/mediaservices/JTRWeakLink.h"

#include <filesystem>
#include <sys/stat.h>

namespace songvaultd {

namespace fs = std::filesystem;
namespace hearthcast = platform::hearthcast;

namespace {

// Callback for the module's listing function; context is the vector in allKnown(). Null and empty
// paths are dropped.
void collect(const char* path, void* context) {
    if (path && *path)
        static_cast<std::vector<std::string>*>(context)->push_back(platform::DevicePath(path));
}

bool exists(const std::string& path) {
    // lstat looks at the link itself, so a dangling link still counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const fs::directory_entry& entry) {
    std::error_code ec;
    // Does not follow links: a link to a folder is treated as a file.
    return entry.symlink_status(ec).type() == fs::file_type::directory;
}

} // namespace

std::vector<std::string> SVDHearthcastCacheFolders::allKnown() {
    std::vector<std::string> folders;
    auto list = reinterpret_cast<HZLibraryCacheAllKnownCacheDirectoriesFunction>(JTRWeakLinkSymbol(
        hearthcast::kLibraryCacheAllKnownCacheDirectoriesName, hearthcast::kHearthcastFramework));
    if (list)
        list(&collect, &folders);
    return folders;
}

bool SVDHearthcastCacheFolders::isInUse(const std::string& folder) {
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be opened gives an empty range, and
    // so counts as not in use.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!isFolder(entry))
            continue;
        std::error_code inner;
        for (const auto& file : fs::directory_iterator(entry.path(), inner))
            if (!isFolder(file) &&
                !platform::medialib::SV3GetProcessesWithOpenFileHandle(file.path().string())
                     .empty())
                return true;
    }
    return false;
}

uint64_t SVDHearthcastCacheFolders::remove(const std::string& folder) {
    const uint64_t before = platform::medialib::SV3GetDiskUsageForPath(folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    const uint64_t after = exists(folder) ? platform::medialib::SV3GetDiskUsageForPath(folder) : 0;
    // Removal may be partial, so the size is measured again. 100 bytes before and 30 after give
    // 70; if the folder grew meanwhile the result is 0, not a wrapped unsigned number.
    return after < before ? before - after : 0;
}

} // namespace songvaultd
