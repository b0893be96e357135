#include "songlibrary/Daemon/Import/SVDCantrelSyncArchive.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/BeneathDirectory.h"
#include "platform/mediaservices/JTRDeviceOS.h"
#include "songlibrary/Daemon/Import/SVDImportMediaFile.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace songvaultd {

namespace {

constexpr const char* kArchiveFolder = "SyncData/Cantrel";
constexpr const char* kResetFolder = "Reset";
constexpr size_t kKeptFolders = 3;

// A folder's creation time, its modification time where the file system keeps none.
std::pair<int64_t, int64_t> creationTime(int parent, const std::string& name) {
    struct statx info {};
    if (::statx(parent, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return {0, 0};
    const auto& t = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return {t.tv_sec, t.tv_nsec};
}

// The dated folders (every folder but "Reset"), oldest first; one a creation time.
std::vector<std::string> datedFolders(const platform::fs::BeneathDirectory& archive) {
    std::map<std::pair<int64_t, int64_t>, std::string> byDate;
    const int fd = ::dup(archive.fd());
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        struct stat info {};
        if (name.empty() || name[0] == '.' || name == kResetFolder ||
            ::fstatat(archive.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        byDate.emplace(creationTime(archive.fd(), name), name);
    }
    ::closedir(dir);
    std::vector<std::string> names;
    for (const auto& [date, name] : byDate)
        names.push_back(name);
    return names;
}

void copyEntry(const std::string& syncDirectory, const std::string& name,
               const platform::fs::BeneathDirectory& copy) {
    std::string reason;
    const std::string source = syncDirectory + name;
    if (auto bytes = SVDImportMediaFile::read(source, &reason)) {
        copy.writeAtomically(name, *bytes, 0644, 0);
        return;
    }
    // A link is copied as a link.
    platform::fs::BeneathDirectory folder;
    if (folder.open(platform::DevicePath(syncDirectory)) != 0)
        return;
    char target[4096];
    const ssize_t n = ::readlinkat(folder.fd(), name.c_str(), target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        ::symlinkat(target, copy.fd(), name.c_str());
    }
}

} // namespace

std::string SVDCantrelSyncArchive::folderNameForNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(platform::Clock::wallNow());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    std::string name = text;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

void SVDCantrelSyncArchive::archiveSyncDirectory(const std::string& syncDirectory, bool resetSync) {
    platform::fs::BeneathDirectory logs;
    const std::string logFolder = platform::DevicePath(JTRMediaLoggingDirectory());
    ::mkdir(logFolder.c_str(), 0755);
    if (logs.open(logFolder) != 0)
        return;
    if (resetSync)
        logs.removeItem(kArchiveFolder);
    logs.makeFolders(kArchiveFolder, 0755);
    platform::fs::BeneathDirectory archive;
    if (logs.openFolder(kArchiveFolder, archive) != 0)
        return;
    if (!resetSync) {
        const auto dated = datedFolders(archive);
        if (dated.size() > kKeptFolders)
            for (size_t i = 0; i + kKeptFolders < dated.size(); ++i)
                archive.removeItem(dated[i]);
    }
    const std::string name = resetSync ? kResetFolder : folderNameForNow();
    archive.removeItem(name);
    platform::fs::BeneathDirectory copy;
    if (archive.makeFolders(name, 0755) != 0 || archive.openFolder(name, copy) != 0)
        return;
    std::string reason;
    const auto names = SVDImportMediaFile::list(syncDirectory, &reason);
    const std::string folder = syncDirectory.back() == '/' ? syncDirectory : syncDirectory + "/";
    for (const auto& entry : names.value_or(std::vector<std::string>{}))
        copyEntry(folder, entry, copy);
    ::futimens(copy.fd(), nullptr);
}

} // namespace songvaultd
