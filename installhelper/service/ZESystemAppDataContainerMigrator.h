#pragma once

#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"

#include <optional>
#include <string>

namespace installhelper {

using platform::fs::FileURL;

class ZEExecutableBundle;
class ZEFileManager;
class ZEGlobalConfiguration;

// Moves the user data of the old per-app directories of built-in apps into each app's data
// container, then deletes what is left. Runs as the mobile user; one per request.
class ZESystemAppDataContainerMigrator {
public:
    ZESystemAppDataContainerMigrator(const ZEFileManager& files, ZEGlobalConfiguration& configuration)
        : files_(files), configuration_(configuration) {}

    bool performMigrationWithError(platform::Error* error);

    bool _migrateAppsWithError(platform::Error* error);
    bool _migrateContainer(const FileURL& container, platform::Error* error);
    std::optional<std::string> _containerBundleIdentifierForOldContainer(const FileURL& container) const;
    bool _migrateBundleDataInContainer(const FileURL& container, ZEExecutableBundle& bundle,
                                       platform::Error* error);
    // Touches the data container's item only when the old container has one: the old item
    // comes in under a temporary name and is then swapped in, so a failed move keeps both.
    bool _migrateBundleDataItem(const std::string& name, const FileURL& from, const FileURL& to,
                                platform::Error* error);

    // The identifier stored in the attribute's bytes: all but the last (the terminator), as
    // UTF-8; none when they are no UTF-8.
    static std::optional<std::string> identifierFromAttribute(const char* bytes, size_t length);

private:
    std::shared_ptr<ZEExecutableBundle> builtInBundle(const std::string& identifier, bool* unresolvable);
    void removeLeftContainer(const FileURL& container);

    const ZEFileManager& files_;
    ZEGlobalConfiguration& configuration_;
};

} // namespace installhelper
