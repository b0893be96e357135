/*
 * Has songvaultctl back the library up, then checks the result by opening the archives itself. The
 * step lists the backups folder, and describeArchive unpacks one archive at a time into a shared
 * scratch directory, reads its manifest and counts the tracks of the database copy in it. The
 * first failure ends the step, and an archive that cannot be unpacked counts as one.
 */
#include "tools/watch/demo/SongvaultBackupSteps.h"

#include "platform/foundation/PropertyList.h"
#include "platform/mediaservices/JTRZipArchive.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace watch::demo {

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kLibrary = "/var/mobile/Media/Songvault/Library.db";
constexpr const char* kBackups = "/private/var/mobile/Media/Songvault/Backups";
constexpr const char* kScratch = "/private/var/tmp/media-backup";

// Returns text rather than a number, so that a database that cannot be opened or queried reads as
// "?" and not as 0 tracks. It opens the file directly and read-only, and serves both the device's
// library and an unpacked copy.
std::string trackCount(const std::string& path) {
    sqlite3* db = nullptr;
    std::string count = "?";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM item", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = std::to_string(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
    }
    // sqlite3_open_v2 can hand out a handle even when it fails, so the close stands outside the
    // success branch; closing a null handle does nothing.
    sqlite3_close(db);
    return count;
}

// One archive as its files and manifest say; empty when it cannot be read.
Lines describeArchive(DemoRun& run, const std::string& name) {
    const std::string into = run.hostPath(kScratch);
    std::error_code ec;
    // The scratch directory is the same for every archive, so whatever an earlier call left there,
    // one that returned early included, has to go before unpacking.
    fs::remove_all(into, ec);
    auto zip = platform::mediaservices::JTRZipArchive::initWithContentsOfFile(
        run.hostPath(kBackups) + "/" + name);
    platform::Error error;
    if (!zip || !zip->decompressToPath(into, &error))
        return {};
    // The folder inside is named after the archive: for X.svbackup the stem is X and the files are
    // in X_files.
    const std::string folder = into + "/" + fs::path(name).stem().string() + "_files";
    Lines files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    auto manifest = platform::readPropertyListFile(folder + "/BackupManifest.plist");
    // This first line is there even when the manifest cannot be read, so an empty result means
    // only that the archive could not be opened or unpacked.
    Lines lines = {
        name + " (" + std::to_string(fs::file_size(run.hostPath(kBackups) + "/" + name, ec)) +
        " bytes) holds " + fs::path(folder).filename().string() + "/ with " + joined(files)};
    if (manifest.ok() && manifest->isDictionary()) {
        const auto& fields = manifest->asDictionary();
        auto original = fields.find("OriginalDatabasePath");
        auto names = fields.find("DatabaseFilenames");
        Lines listed;
        if (names != fields.end() && names->second.isArray())
            for (const auto& file : names->second.asArray())
                listed.push_back(file.isString() ? file.asString() : "?");
        lines.push_back("    its manifest: taken of " +
                        (original != fields.end() && original->second.isString()
                             ? original->second.asString()
                             : std::string("?")) +
                        ", database files " + joined(listed) + ", " +
                        trackCount(folder + "/Library.db") + " tracks in its Library.db");
    }
    fs::remove_all(into, ec);
    return lines;
}

} // namespace

bool songvaultBackupStep(DemoRun& run) {
    auto backup = run.run("songvaultctl", {"--root", run.root(), "backup", kLibrary});
    if (!backup.ok() || linesOf(backup.out) != Lines{"backup ok"})
        return run.failed("songvaultd did not back the library up", backup);
    Lines archives;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(run.hostPath(kBackups), ec))
        if (entry.path().extension() == ".svbackup")
            archives.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting makes the report follow the archives' names.
    std::sort(archives.begin(), archives.end());
    if (archives.empty())
        return run.fail("the backup answered ok but the backups folder holds no archive.");
    run.say("songvaultd backed up " + std::string(kLibrary) + " (" +
            trackCount(run.hostPath(kLibrary)) + " tracks) under its lock; " +
            std::string(kBackups) + " now holds " + std::to_string(archives.size()) +
            (archives.size() == 1 ? " archive:" : " archives:"));
    for (const auto& name : archives) {
        const Lines lines = describeArchive(run, name);
        if (lines.empty())
            return run.fail("the archive " + name + " could not be read back.");
        for (const auto& line : lines)
            run.say("  " + line);
    }
    return true;
}

} // namespace watch::demo
