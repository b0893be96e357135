#pragma once

#include "installhelper/service/BundlewrightEnvironment.h"
#include "installhelper/service/BundlewrightProtocol.h"
#include "installhelper/service/ZEHMobileHome.h"
#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"
#include "platform/tube/OnceReply.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::tube {
class Connection;
}

namespace installhelper {

using platform::fs::FileURL;

// The user id of the user named "mobile", looked up once per process; none without one.
std::optional<uint32_t> getCurrentMobileUserId();

// A path as a file URL; a path the file system cannot hold (an embedded NUL) raises.
FileURL ZEHFileURLFromPath(const std::string& path);

// The service object of one accepted connection: the install daemon's privileged steps.
// Requests run on the connection's serial queue; every one answers exactly once.
class Bundlewright {
public:
    using ErrorReply = tube::OnceReply<tube::MaybeError>;
    using StageReply = tube::OnceReply<std::optional<std::string>, tube::MaybeError>;
    using SnapshotReply = tube::OnceReply<std::optional<platform::Dictionary>, tube::MaybeError>;

    explicit Bundlewright(const BundlewrightEnvironment& env) : env_(env) {}

    // Set by the gate; the requests never read it.
    void setConnection(std::weak_ptr<platform::tube::Connection> connection) {
        connection_ = std::move(connection);
    }

    void migrateMobileContentWithCompletion(ErrorReply completion);
    void wipeStagingRootWithCompletion(ErrorReply completion);
    // `item` is a file-system path; none stands for a null URL.
    void stageItemAtURL(const std::optional<std::string>& item, StageReply completion);
    // The three that run as the mobile user; URLs are file-system paths.
    void migrateSystemAppDataWithCompletion(ErrorReply completion);
    void createSafeHarborWithIdentifier(const std::string& identifier, int32_t containerType,
                                        const std::string& from, ErrorReply completion);
    void createAppSnapshotWithBundleID(const std::string& bundleID, const std::string& to,
                                       bool onlyV1AppIfPresent, bool placeholderOnly,
                                       SnapshotReply completion);

    // Runs the block on a new thread as uid (user and group) and waits for it. None when the
    // block ran to its end; 108 when the thread could not run it as uid; the work's error 4
    // when it raised.
    std::optional<platform::Error> _asUser(uint32_t uid, std::function<void()> block) const;
    // The ownership walk: every entry of the tree (links themselves) given to uid:uid; the
    // number of entries that could not be.
    uint64_t _changeOwnerTo(uint32_t uid, const FileURL& url) const;
    bool _moveAndUpdateOwnershipFromURL(const FileURL& from, const FileURL& to,
                                        platform::Error* error) const;
    void _writeMigrationFileToDiskAtURL(const FileURL& url) const;
    // The work as the mobile user: its own error when it failed, else the run-as-user step's.
    // With no mobile user nothing runs and the answer is 108.
    std::optional<platform::Error>
    _asMobileUser(const char* function,
                  const std::function<std::optional<platform::Error>()>& work) const;

private:
    std::optional<platform::Error> migrateMobileContent() const;
    // The mobile user's home, walked without following the mobile user's links.
    ZEHMobileHome mobileHome() const;
    std::optional<platform::Error> stageItem(const FileURL& item, FileURL* destination) const;

    const BundlewrightEnvironment& env_;
    std::weak_ptr<platform::tube::Connection> connection_;
};

} // namespace installhelper
