#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace crated {

class QRVClientConnection;
class QRVCodeSigningMapping;

// App group (type 0) and system group (type 1) containers. A group container lives while
// some identifier of the code-signing database names its group; the counts are rebuilt
// from the database each time, never kept.
class QRVGroupManager {
public:
    enum GroupType : int64_t { kAppGroups = 0, kSystemGroups = 1 };
    // Group identifier -> the number of identifiers that name it.
    using ReferenceCounts = std::map<std::string, int64_t>;

    static QRVGroupManager& defaultManager();

    // Group identifier -> path of its container, made when missing; groups that fail are
    // left out. None with the code in *error (11 bad identifier, 55 not the caller's own).
    std::optional<platform::Dictionary>
    groupContainerPathsForUser(uint32_t userId, QRVClientConnection& clientConnection,
                               const platform::Value& identifier, uint64_t* error);
    // The app-group identifiers of an identifier (an empty array when it has none).
    std::optional<platform::Array>
    groupContainerIdentifiersForUser(uint32_t userId, const platform::Value& identifier,
                                     uint64_t* error);
    // Before an identifier's new code-signing info is stored (work on the code-signing
    // queue): the groups it gives up lose its reference. Null lists are absent ones;
    // `oldGroupIds` keeps what was given up.
    void handleChangeFromOldGroupContainerIdsOnCodeSigningQueue(QRVCodeSigningMapping& mapping,
                                                                platform::Array* oldGroupIds,
                                                                const platform::Array* newGroupIds,
                                                                GroupType type);
    // Stages every container of the type that no identifier names: from off the code-signing
    // queue, or from work on it.
    void reconcileGroupContainersOfType(GroupType type);
    void reconcileGroupContainersOfTypeOnCodeSigningQueue(QRVCodeSigningMapping& mapping,
                                                          GroupType type);

    // Where the counts are read from: the caller is off the code-signing queue, or on it.
    enum class CountsFrom { kDatabaseLock, kCodeSigningQueue };
    std::optional<ReferenceCounts>
    _copyReferenceCountSetOfType(GroupType type, QRVCodeSigningMapping& mapping, CountsFrom from);
    void _removeReferenceForGroupIdentifiers(const std::vector<std::string>& groupIds,
                                             GroupType type, QRVCodeSigningMapping& mapping,
                                             CountsFrom from);
    void _cleanupUnreferencedGroupContainersForUser(uint32_t userId, uint64_t containerClass,
                                                    const ReferenceCounts& counts);
    void _removeGroupContainersIfNeededforUser(uint32_t userId, uint64_t groupContainerClass,
                                               const std::vector<std::string>& identifiers,
                                               ReferenceCounts& counts);

private:
    QRVGroupManager() = default;
    // The user and class of the type's containers; none when the mobile user has no home.
    static std::optional<std::pair<uint32_t, uint64_t>> targetOfType(GroupType type);
    void reconcile(GroupType type, QRVCodeSigningMapping& mapping, CountsFrom from,
                   const char* function);
};

} // namespace crated
