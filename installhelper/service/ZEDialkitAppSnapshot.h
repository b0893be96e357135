#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installhelper {

using platform::fs::FileURL;

class ZEBundle;
class ZEFileManager;

inline constexpr const char* kZECompanionPlaceholderDirectoryName = "com.velbin.berthkit.companion_placeholder";

// A snapshot of the watch app an installed app carries, written into a new directory: a
// hard-link copy of it or a placeholder standing in for it, with a companion placeholder
// that describes the carrying app. One per request; runs as the mobile user.
class ZEDialkitAppSnapshot {
public:
    ZEDialkitAppSnapshot(const ZEFileManager& files, std::string bundleID, FileURL snapshotTo,
                         bool onlyV1AppIfPresent, bool placeholderOnly)
        : files_(files), bundleID_(std::move(bundleID)), destURL_(std::move(snapshotTo)),
          onlyV1_(onlyV1AppIfPresent), placeholderOnly_(placeholderOnly) {}

    bool createSnapshotWithError(platform::Error* error);

    const std::string& bundleID() const { return bundleID_; }
    const FileURL& destURL() const { return destURL_; }
    bool onlyV1() const { return onlyV1_; }
    bool placeholderOnly() const { return placeholderOnly_; }
    bool identifierLocked() const { return identifierLocked_; }
    void setIdentifierLocked(bool locked) { identifierLocked_ = locked; }
    const std::optional<std::string>& dialkitAppBundleID() const { return dialkitAppBundleID_; }
    uint64_t diskUsage() const { return diskUsage_; }
    const platform::Dictionary& resultDict() const { return resultDict_; }

    // The bundle's icon names, as its Info.plist lists them, kept to plain file names.
    static std::vector<std::string> iconNamesForBundle(ZEBundle& bundle);
    // The name, then its ".png", "@2x.png" and "@3x.png" files.
    static std::vector<std::string> iconFileNamesForName(const std::string& name);
    // A name that stays inside the directory it is joined to.
    static bool isPlainFileName(const std::string& name);

private:
    bool createDirectory(const FileURL& url, platform::Error* error) const;
    bool createCompanionPlaceholder(ZEBundle& app, platform::Error* error) const;
    void copyLocalizedInfoPlistStrings(ZEBundle& app, const FileURL& placeholder) const;
    void copyIcons(ZEBundle& bundle, const FileURL& directory) const;
    bool createPlaceholder(ZEBundle& watchApp, const FileURL& directory, platform::Error* error) const;
    bool copyWatchApp(ZEBundle& watchApp, const FileURL& directory, const FileURL& container,
                      platform::Error* error);

    const ZEFileManager& files_;
    std::string bundleID_;
    FileURL destURL_;
    bool onlyV1_ = false;
    bool placeholderOnly_ = false;
    bool identifierLocked_ = false;
    std::optional<std::string> dialkitAppBundleID_;
    uint64_t diskUsage_ = 0;
    platform::Dictionary resultDict_;
};

} // namespace installhelper
