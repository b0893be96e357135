#pragma once

#include "songlibrary/Daemon/backup/SVDBackup.h"

namespace songvaultd {

// A backup being put together before it is written.
class SVDMutableBackup : public SVDBackup {
public:
    void setOriginalDatabasePath(std::optional<std::string> path) {
        originalDatabasePath_ = std::move(path);
    }
    void setDateCreated(std::optional<platform::Date> date) { dateCreated_ = date; }
    void setDatabaseFiles(std::vector<std::string> files) { databaseFiles_ = std::move(files); }
};

} // namespace songvaultd
