#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVContainerIndex.h"
#include "containers/storage/QRVFileManager.h"
#include "containers/storage/QRVMetadata.h"
#include "containers/storage/QRVPresenceWatch.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace crated {

// Which container a user has for a class and identifier, without walking the disk on every
// request. A class is read from its class root once, the first time it is needed, and then
// kept in step by the operations that create, move and delete containers. The sandbox's
// per-user mappings follow the live (not transient) containers it knows.
class QRVContainerCache {
public:
    using ContainerRecord = std::shared_ptr<QRVMetadata>;
    // Identifier -> the record (the same object every look-up hands out); the lists are
    // sorted by identifier when taken.
    using ClassDictionary = QRVContainerIndex;

    static QRVContainerCache& sharedInstance();
    // Tests: the next sharedInstance() starts empty. The old one is left alive.
    static void resetSharedInstanceForTesting();

    QRVContainerCache() = default;
    QRVContainerCache(const QRVContainerCache&) = delete;
    QRVContainerCache& operator=(const QRVContainerCache&) = delete;

    // 47 for a bad class, 43 when the class could not be read, 21 when there is no such
    // container, 44 when the cache had one whose metadata file is gone (the entry is dropped).
    ContainerRecord containerForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                     const std::string& identifier, bool transient,
                                     platform::Error* error);
    // The live, else the transient, container of that identifier whose UUID is uuidString;
    // its transient flag says which.
    ContainerRecord containerForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                     const std::string& identifier, const std::string& uuidString);

    // Containers whose metadata file is gone are left out and dropped.
    std::optional<std::vector<ContainerRecord>>
    allContainersForUser(uint32_t userId, QRVContainerContentClass containerClass, bool transient,
                         bool populateSandboxCache, platform::Error* error);
    std::optional<std::vector<ContainerRecord>>
    allContainersForUser(uint32_t userId, QRVContainerContentClass containerClass, bool transient,
                         platform::Error* error);
    std::optional<std::vector<std::string>>
    allContainerIdentifiersForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                   bool transient, platform::Error* error);

    // Stores the record (its url set to url) under its identifier, replacing any entry.
    bool addContainerMetadata(const ContainerRecord& record, uint32_t userId, const FileURL& url,
                              bool transient, bool updateSandbox, platform::Error* error);
    // Removing what is not cached succeeds.
    bool removeContainerForUser(uint32_t userId, QRVContainerContentClass containerClass,
                                const std::string& identifier, bool transient,
                                platform::Error* error);

    // Replaces the sandbox's mapping of identifier (none when url is null). Bundle classes map
    // nothing and succeed; classes 0, 14 and up fail.
    bool setSandboxContainerMappingForUser(uint32_t userId, const std::string& identifier,
                                           QRVContainerContentClass containerClass,
                                           const FileURL& url);

private:
    // With cacheLock_ held: the class dictionary, read from disk when missing.
    ClassDictionary* _getCacheForUserId(uint32_t userId, QRVContainerContentClass containerClass,
                                        bool transient, bool populateSandboxCache,
                                        platform::Error* error);
    ClassDictionary* rebuild(uint32_t userId, QRVContainerContentClass containerClass,
                             bool transient, bool populateSandboxCache, platform::Error* error);
    // url is the record's location, read once by the caller.
    bool metadataFileExists(const ContainerRecord& record, const FileURL& url, bool transient,
                            platform::Error* error);
    // With cacheLock_ held: the records in identifier order.
    static std::vector<ContainerRecord> inIdentifierOrder(const ClassDictionary& cache);
    std::optional<std::vector<ContainerRecord>>
    liveRecords(uint32_t userId, QRVContainerContentClass containerClass, bool transient,
                const std::vector<ContainerRecord>& records);

    // By user and class.
    using ClassKey = std::pair<uint32_t, QRVContainerContentClass>;
    std::map<ClassKey, ClassDictionary> liveContainerCache_;
    std::map<ClassKey, ClassDictionary> transientContainerCache_;
    std::mutex cacheLock_;
    // Every hit asks whether its metadata file is still there.
    QRVPresenceWatch presence_;
};

} // namespace crated
