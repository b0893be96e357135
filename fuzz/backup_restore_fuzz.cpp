// Arbitrary backup archives and manifests restored on a device root of their own. The first
// byte picks what the rest is: an archive as it lies in the backups folder, or a manifest
// packed into an archive beside a library file and its journal. A restore may fail, never
// crash; whatever it answers, nothing outside the media root changes, nothing but the
// library's own files appears beside it, and no extracted folder stays behind.
#include "platform/foundation/DevicePath.h"
#include "platform/mediaservices/JTRZipArchive.h"
#include "songlibrary/Daemon/backup/SVDBackupController.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLibrary = "/private/var/mobile/Media/Songvault/Library.db";
constexpr const char* kBackups = "/private/var/mobile/Media/Songvault/Backups";
constexpr const char* kOutside = "/private/var/mobile/Outside.db";
constexpr const char* kArchiveBase = "Library_2099-01-01-000000";
constexpr const char* kOutsideBytes = "outside the media root";

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// The device root, made once; the process's temporary folder lies inside it.
const std::string& root() {
    static const std::string* made = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/backup-restore.XXXXXX";
        if (!::mkdtemp(folder.data()))
            std::abort();
        platform::setDeviceRoot(folder);
        fs::create_directories(platform::DevicePath("/private/tmp"));
        ::setenv("TMPDIR", platform::DevicePath("/private/tmp").c_str(), 1);
        return new std::string(folder);
    }();
    return *made;
}

void resetRoot() {
    std::error_code ec;
    fs::remove_all(platform::DevicePath("/private/var/mobile"), ec);
    fs::create_directories(platform::DevicePath(kBackups));
    writeBytes(platform::DevicePath(kLibrary), "the library");
    writeBytes(platform::DevicePath(kOutside), kOutsideBytes);
}

// The manifest in an archive of the layout a backup writes, with the files it may name.
std::string archiveWithManifest(const std::string& manifest) {
    const std::string work = platform::DevicePath("/private/tmp") + "/" + kArchiveBase + "_files";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    writeBytes(work + "/BackupManifest.plist", manifest);
    writeBytes(work + "/Library.db", "a restored library");
    writeBytes(work + "/Library.db-wal", "a restored log");
    const std::string archive = work + ".zip";
    platform::mediaservices::JTRZipArchive zip;
    zip.addFileAtPath(work);
    platform::Error error;
    const bool written = zip.writeToFileAtPath(archive, &error);
    fs::remove_all(work, ec);
    std::string bytes = written ? readBytes(archive) : std::string();
    fs::remove(archive, ec);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    root();
    resetRoot();
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string archive = data[0] & 1 ? archiveWithManifest(rest) : rest;
    writeBytes(platform::DevicePath(kBackups) + "/" + kArchiveBase + ".svbackup", archive);

    songvaultd::SVDBackupController controller(
        platform::DevicePath(kLibrary), platform::DevicePath(kBackups),
        songvaultd::SVDMediaLibraryPath(songvaultd::kSVDMediaRoot));
    platform::Error error;
    const bool restored = controller.performRestoreFromLastBackupWithError(&error);

    if (readBytes(platform::DevicePath(kOutside)) != kOutsideBytes)
        std::abort();
    if (entriesOf(platform::DevicePath("/private/var/mobile")) !=
        std::set<std::string>{"Media", "Outside.db"})
        std::abort();
    // Beside the archives only a library's own files, in whatever library folder.
    const std::string media = platform::DevicePath("/private/var/mobile/Media");
    for (auto it = fs::recursive_directory_iterator(media); it != fs::end(it); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && name == "Backups") {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory() && name != "Library.db" && name != "Library.db-wal" &&
            name != "Library.db-shm" && name != "Library.db-journal")
            std::abort();
    }
    if (!entriesOf(platform::DevicePath("/private/tmp")).empty())
        std::abort();
    if (!restored && error.code() == 0 && error.domain().empty())
        std::abort(); // a failure always says why
    return 0;
}
