#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"

#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

class SVDBackup;

// Backs one library up into the backups folder, keeping the two newest archives, and puts
// the newest back. A restore writes only where a client could name a library (the media
// root, no link on the way), only the library's own file and its journal and logs, and
// nothing at all unless every name in the archive passes.
class SVDBackupController {
public:
    // Host paths of the library's main file and of the backups folder.
    SVDBackupController(std::string databasePath, std::string backupsPath,
                        SVDMediaLibraryPath libraryPaths);

    bool performBackupWithError(platform::Error* error);
    bool performRestoreFromLastBackupWithError(platform::Error* error);
    // `name`: an archive's file name in the backups folder.
    bool performRestoreFromBackupNamed(const std::string& name, platform::Error* error);

    // The archives' file names, in listing order.
    std::vector<std::string> backupFilenames() const;
    const std::string& databasePath() const { return databasePath_; }
    const std::string& backupsPath() const { return backupsPath_; }

    // "<file name without extension>_<yyyy-MM-dd-HHmmss, local time>.svbackup".
    static std::string archiveFileName(const std::string& databasePath, platform::Date created);

private:
    // The main file and its "-wal", "-shm" and "-journal", those that are there.
    std::vector<std::string> databaseFilesToBackUp() const;
    // The archive with the latest (or earliest) creation date; the first found on a tie.
    std::optional<std::string> backupByCreationDate(bool newest) const;
    void deleteOldestBackup() const;
    bool restoreBackup(const SVDBackup& backup, platform::Error* error) const;

    std::string databasePath_;
    std::string backupsPath_;
    SVDMediaLibraryPath libraryPaths_;
};

} // namespace songvaultd
