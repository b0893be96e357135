#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

inline constexpr const char* kSVDBackupManifestFileName = "BackupManifest.plist";
inline constexpr const char* kSVDBackupOriginalDatabasePathKey = "OriginalDatabasePath";
inline constexpr const char* kSVDBackupDateCreatedKey = "DateCreated";
inline constexpr const char* kSVDBackupDatabaseFilenamesKey = "DatabaseFilenames";

// One backup archive in memory: its manifest's fields, written out as a ZIP archive, or read
// back from one into a temporary folder that lives as long as the object. The original path
// is a device path; database files are host paths.
class SVDBackup {
public:
    // Dated now, with nothing in it.
    SVDBackup();
    // Reads the archive; an archive or manifest that cannot be read leaves no database files.
    static std::unique_ptr<SVDBackup> initWithBackupFilePath(const std::string& path);
    virtual ~SVDBackup();
    SVDBackup(const SVDBackup&) = delete;
    SVDBackup& operator=(const SVDBackup&) = delete;

    // Copies the files into a work folder beside the archive (a library through a consistent
    // copy of its main file alone), writes the manifest there, then the archive.
    bool writeToFile(const std::string& path, platform::Error* error) const;
    platform::Dictionary createBackupManifest() const;

    const std::optional<std::string>& originalDatabasePath() const { return originalDatabasePath_; }
    const std::optional<platform::Date>& dateCreated() const { return dateCreated_; }
    const std::vector<std::string>& databaseFiles() const { return databaseFiles_; }

protected:
    std::optional<std::string> originalDatabasePath_;
    std::optional<platform::Date> dateCreated_;
    std::vector<std::string> databaseFiles_;

private:
    void loadFromBackupFileAtPath(const std::string& path);
    // The manifest's fields, when every name in it is a plain file name found in `folder`.
    bool takeManifest(const platform::Value& manifest, const std::string& folder);
    bool copyFilesInto(const std::string& folder, platform::Dictionary& manifest,
                       platform::Error* error) const;

    std::string temporaryFolder_; // made by reading; removed with the object
};

} // namespace songvaultd
