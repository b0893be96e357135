#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVMetadata.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace crated {

struct QRVEnvironment;
class QRVDirectoryHandle;

// The caller of one request, or the daemon itself (sharedClientConnection). The container
// operations run on it, so what a caller may name travels with the call. The operations are
// implemented under containers/operations/.
class QRVClientConnection {
public:
    using Record = std::shared_ptr<QRVMetadata>;
    using DeathRowCompletion = std::function<void(uint64_t code)>;

    // initWithBundleId:clientUserId:entitled:allowOtherIdLookup:entitledWipeIdentifiers:
    QRVClientConnection(std::optional<std::string> bundleId, uint32_t clientUserId, bool entitled,
                        bool allowOtherIdLookup,
                        std::optional<std::vector<std::string>> entitledWipeIdentifiers);
    // initWithBundleId:allowOtherIdLookup: (entitled, user 0, no wipe identifiers)
    QRVClientConnection(std::optional<std::string> bundleId, bool allowOtherIdLookup);

    // "com.velbin.crated.internal", made once and never released.
    static const std::shared_ptr<QRVClientConnection>& sharedClientConnection();

    bool entitled() const { return entitled_; }
    void setEntitled(bool entitled) { entitled_ = entitled; }
    bool allowOtherIdLookup() const { return allowOtherIdLookup_; }
    void setAllowOtherIdLookup(bool allow) { allowOtherIdLookup_ = allow; }
    bool allowGroupIdLookup() const { return allowGroupIdLookup_; }
    void setAllowGroupIdLookup(bool allow) { allowGroupIdLookup_ = allow; }
    const std::optional<std::string>& clientBundleIdentifier() const {
        return clientBundleIdentifier_;
    }
    void setClientBundleIdentifier(std::optional<std::string> identifier) {
        clientBundleIdentifier_ = std::move(identifier);
    }
    uint32_t clientUserId() const { return clientUserId_; }
    const std::optional<std::vector<std::string>>& entitledWipeIdentifiers() const {
        return entitledWipeIdentifiers_;
    }
    void setEntitledWipeIdentifiers(std::optional<std::vector<std::string>> identifiers) {
        entitledWipeIdentifiers_ = std::move(identifiers);
    }

    // Start-up passes, run on the shared connection: the reboot ones at the first start
    // since boot only, the others at every start.
    void rebootContainerManagerSetup();
    void containerManagerSetup(const QRVEnvironment& env);
    void rebootContainerManagerCleanup();
    void containerManagerCleanup();

    // Create or look up; error codes go through `error` (preset to 1 by the caller).
    Record createOrLookupContainerForUser(uint32_t userId, const platform::Value& identifier,
                                          bool createIfNecessary,
                                          QRVContainerContentClass containerClass, bool transient,
                                          bool useLocking, uint64_t* error);
    std::optional<std::vector<Record>> containersForUser(uint32_t userId,
                                                         QRVContainerContentClass containerClass,
                                                         bool transient, uint64_t* error);
    // Arrays of user-id numbers, UUIDs, identifier strings and class numbers, position by
    // position.
    void stageForDeleteContainersWithUsers(const platform::Array& users,
                                           const platform::Array& uuids,
                                           const platform::Array& identifiers,
                                           const platform::Array& classes, bool useLocking,
                                           uint64_t* error);
    // Returns at once; the pass runs on the death-row queue and then calls the completion.
    void deleteContainersOnDeathRowWithCompletion(DeathRowCompletion completion);

    // Helpers the other container operations share.
    bool _moveItemAtURLToDeathRow(const FileURL& url, bool isDir, bool startDeletionThread,
                                  platform::Error* error);
    // The same for the entry name of a directory held open: moved from it without a path, so
    // a link there is moved as a link and nothing on the way is followed.
    bool moveChildToDeathRow(const QRVDirectoryHandle& parent, const std::string& name, bool isDir,
                             bool startDeletionThread, platform::Error* error);
    bool _removeItemOrMoveToTempAtURL(const FileURL& url, platform::Error* error);
    // The container's directory, made from the staging directory when it is open (stagingRoot,
    // or null), and kept open for what is made in it next.
    std::optional<QRVDirectoryHandle>
    _createTopLevelContainerDirectory(const FileURL& url, QRVContainerContentClass containerClass,
                                      uint32_t owner, const QRVDirectoryHandle* stagingRoot,
                                      platform::Error* error);
    bool _createSubDirectories(const FileURL& containerURL, uint32_t userId,
                               QRVContainerContentClass containerClass, platform::Error* error);
    // The same in a container held open.
    bool makeSubDirectories(const QRVDirectoryHandle& container, const FileURL& containerURL,
                            uint32_t userId, QRVContainerContentClass containerClass,
                            platform::Error* error);
    // Makes relative inside the open container, never through a link, and gives it to owner.
    bool _createDefaultDirectory(const QRVDirectoryHandle& container, const std::string& relative,
                                 uint32_t mode, uint32_t owner, platform::Error* error);

private:
    // The caller may name `identifier` of the class (own identifier, or lookup rights).
    bool mayName(const std::string& identifier, QRVContainerContentClass containerClass) const;
    Record lookupOrMake(uint32_t userId, const std::string& identifier, bool createIfNecessary,
                        QRVContainerContentClass containerClass, bool transient,
                        platform::Error* error);
    Record makeContainer(uint32_t userId, const std::string& identifier,
                         QRVContainerContentClass containerClass, bool transient,
                         platform::Error* error);
    // Staging directory, metadata, subdirectories, live place, cache; *staged tells whether
    // a staging directory is left to clean up.
    Record buildContainer(uint32_t userId, const std::string& identifier,
                          QRVContainerContentClass containerClass, bool transient,
                          const FileURL& staging, const std::string& uuidName,
                          std::optional<QRVDirectoryHandle>& stagingRoot, bool* staged,
                          platform::Error* error);
    // Moves the staging container to liveName in the class root, through the directories
    // held, checks that what now stands there is the container made, and flushes it there.
    // Whatever was moved in is taken out again on failure; *staged is false once it moved.
    bool moveContainerLive(const QRVDirectoryHandle& stagingRoot, const std::string& uuidName,
                           const QRVDirectoryHandle& container, const QRVDirectoryHandle& classRoot,
                           const std::string& liveName, bool* staged, platform::Error* error);
    // Into a new directory of death row (held open), by move(it, destination, step); a
    // missing item counts as moved. item names it in the messages.
    using DeathRowMove = std::function<bool(const QRVDirectoryHandle& unique,
                                            const FileURL& destination, platform::Error* step)>;
    bool moveIntoDeathRow(const std::string& item, const std::string& name, bool isDir,
                          bool startDeletionThread, const DeathRowMove& move,
                          platform::Error* error);
    bool stageOne(uint32_t userId, const platform::Value& uuid, const platform::Value& identifier,
                  const platform::Value& containerClass, platform::Error* error);

    bool entitled_;
    bool allowOtherIdLookup_;
    bool allowGroupIdLookup_ = false;
    std::optional<std::string> clientBundleIdentifier_;
    const uint32_t clientUserId_;
    std::optional<std::vector<std::string>> entitledWipeIdentifiers_;
};

inline constexpr const char* kQRVInternalClientIdentifier = "com.velbin.crated.internal";

} // namespace crated
