/*
 * Keeps app group and system group containers in step with the code-signing database, and answers
 * which groups an identifier has and where their containers lie. Each removal or reconcile pass
 * gathers reference counts from the database, lets targetOfType pick the user and class, and
 * stages containers that have lost their last reference through the shared client connection. Work
 * that already runs on the code-signing queue has to enter through the methods made for it, which
 * read the database with the on-queue walk; the plain reconcile uses the other walk. The two
 * look-up methods hold the exclusive all-identifiers lock while they work.
 */
#include "containers/operations/QRVGroupManager.h"

#include "containers/codesigning/QRVCodeSigningMapping.h"
#include "containers/front/QRVClientConnection.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "containers/front/QRVLocks.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVContainerCache.h"
#include "containers/storage/QRVGlobalConfiguration.h"

#include <algorithm>

namespace crated {

using platform::Array;
using platform::Dictionary;
using platform::Error;
using platform::Value;

namespace {

constexpr const char* kAppGroupsKey = "com.velbin.security.application-groups";
constexpr const char* kSystemGroupsKey = "com.velbin.security.system-groups";
constexpr const char* kSystemGroupContainersKey = "com.velbin.security.system-group-containers";

// Elements that are not strings are dropped without a log entry, and a value that is not an array
// gives an empty list. Order and duplicates are kept: ["a", 7, "b", "a"] becomes a, b, a.
std::vector<std::string> stringsOf(const Value& list) {
    std::vector<std::string> strings;
    if (!list.isArray())
        return strings;
    for (const Value& element : list.asArray()) {
        if (element.isString())
            strings.push_back(element.asString());
    }
    return strings;
}

// Function and line come from the caller, so the error points at the method that refused the
// identifier and not at this helper.
Error invalidIdentifier(const char* function, int line, uint32_t userId, const Value& identifier) {
    return QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorInvalidArguments, nullptr,
                          nullptr, 1, "Can't act on an invalid object: userId: %u, ID: %@", userId,
                          identifier);
}

// Stages one group container through the shared connection, without locking.
void stageGroupContainer(uint32_t userId, uint64_t containerClass,
                         const std::shared_ptr<QRVMetadata>& record) {
    uint64_t code = kQRVErrorCodeSuccess;
    // The batch call gets one-element lists, all four describing this one record.
    QRVClientConnection::sharedClientConnection()->stageForDeleteContainersWithUsers(
        Array{Value(userId)}, Array{Value(record->uuid())}, Array{Value(record->identifier())},
        Array{Value(containerClass)}, false, &code);
    // The failure ends here as a log entry, so a loop over several groups goes on with the next
    // one.
    if (code != kQRVErrorCodeSuccess) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to destroy group container with identifier %@ for %u: %llu",
               record->identifier(), userId, code);
    }
}

} // namespace

QRVGroupManager& QRVGroupManager::defaultManager() {
    // Created on first use and not destroyed, so references to the manager stay valid while the
    // process shuts down.
    static auto* manager = new QRVGroupManager();
    return *manager;
}

// The user id alone picks the kind of group: the system container user gets system groups, any
// other user gets app groups. An empty dictionary is a success; it can mean no groups, or that no
// container could be made.
std::optional<Dictionary> QRVGroupManager::groupContainerPathsForUser(uint32_t userId,
                                                                      QRVClientConnection& client,
                                                                      const Value& identifier,
                                                                      uint64_t* error) {
    if (!identifier.isString()) {
        QRVSetErrorCode(error, invalidIdentifier(QRV_SITE, userId, identifier));
        return std::nullopt;
    }
    try {
        QRVAllIdentifiersLock lock(QRVLockMode::Write);
        const std::string& id = identifier.asString();
        const bool system = userId == kQRVSystemContainerUserId;
        auto groups =
            system ? QRVCodeSigningMapping::sharedInstance().systemGroupIdentifiersForIdentifier(id)
                   : QRVCodeSigningMapping::sharedInstance().appGroupIdentifiersForIdentifier(id);
        const uint64_t containerClass =
            system ? kQRVContainerClassSystemGroup : kQRVContainerClassAppGroup;
        // The bundle identifier may be absent, and an absent one is unequal to any string, so an
        // unidentified client gets through solely by the permission to look up other identifiers.
        if (client.clientBundleIdentifier() != id && !client.allowOtherIdLookup()) {
            QRVSetErrorCode(error,
                            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorNotEntitled, nullptr,
                                           nullptr, 1, "%@ may not look up the groups of %@",
                                           client.clientBundleIdentifier(), id));
            return std::nullopt;
        }
        // Comes after the check above, so a refused caller returns without having been given group
        // look-up.
        client.setAllowGroupIdLookup(true);
        Dictionary paths;
        // An identifier without a mapping yields an empty temporary vector, which the range-for
        // keeps alive; the loop then does nothing and the result is an empty dictionary.
        for (const std::string& group : groups ? stringsOf(*groups) : std::vector<std::string>{}) {
            uint64_t code = kQRVErrorCodeSuccess;
            auto record = client.createOrLookupContainerForUser(
                userId, Value(group), true, containerClass, false, false, &code);
            // A group that can't be resolved is logged with its own code and skipped; *error stays
            // unwritten for it, because the other paths are still useful.
            if (record) {
                paths[group] = record->url().path();
                continue;
            }
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Failed to create or lookup group container-userId: %u, ID: %@ : %llu", userId,
                   group, code);
        }
        return paths;
    } catch (...) {
        QRVSetErrorCode(error, QRVErrorForCurrentException(QRV_SITE));
        return std::nullopt;
    }
}

// Reads app groups whatever the user id, which serves the error texts alone.
std::optional<Array> QRVGroupManager::groupContainerIdentifiersForUser(uint32_t userId,
                                                                       const Value& identifier,
                                                                       uint64_t* error) {
    if (!identifier.isString()) {
        QRVSetErrorCode(error, invalidIdentifier(QRV_SITE, userId, identifier));
        return std::nullopt;
    }
    QRVAllIdentifiersLock lock(QRVLockMode::Write);
    auto groups = QRVCodeSigningMapping::sharedInstance().appGroupIdentifiersForIdentifier(
        identifier.asString());
    // No entry is an ordinary answer, whereas an entry of the wrong type is an error. The array is
    // handed back as stored, without the string filter that the path look-up applies.
    if (!groups)
        return Array{};
    if (!groups->isArray()) {
        QRVSetErrorCode(error, QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorInvalidArguments,
                                              nullptr, nullptr, 1,
                                              "Wrong group id obj type for userId: %u, ID: %@ : %@",
                                              userId, identifier, *groups));
        return std::nullopt;
    }
    return groups->asArray();
}

void QRVGroupManager::handleChangeFromOldGroupContainerIdsOnCodeSigningQueue(
    QRVCodeSigningMapping& mapping, Array* oldGroupIds, const Array* newGroupIds, GroupType type) {
    if (!oldGroupIds && !newGroupIds)
        return;
    if (oldGroupIds && newGroupIds && *oldGroupIds == *newGroupIds)
        return;
    if (!oldGroupIds)
        return;
    // Groups in both lists keep their reference and drop out of the old list: old [a, b, c] with
    // new [b, d] leaves [a, c]. The added d needs no work, since counts are read from the database
    // when wanted. With no new list, the whole old list is given up.
    if (newGroupIds) {
        std::erase_if(*oldGroupIds, [&](const Value& group) {
            return std::find(newGroupIds->begin(), newGroupIds->end(), group) != newGroupIds->end();
        });
    }
    // The counts taken from here still include this identifier, as its new info is not stored yet.
    // That is why a count of 1 further down means that the reference being given up is the last.
    _removeReferenceForGroupIdentifiers(stringsOf(Value(*oldGroupIds)), type, mapping,
                                        CountsFrom::kCodeSigningQueue);
}

std::optional<std::pair<uint32_t, uint64_t>> QRVGroupManager::targetOfType(GroupType type) {
    if (type == kSystemGroups)
        return std::pair{kQRVSystemContainerUserId, kQRVContainerClassSystemGroup};
    QRVGlobalConfiguration& configuration = QRVGlobalConfiguration::sharedInstance();
    // An empty result tells callers there is nothing to do; they return without logging an error.
    if (!configuration.getPerUserConfigurationForCurrentMobileUser()->existsUserBaseDirectory())
        return std::nullopt;
    return std::pair{configuration.currentMobileUserId(), kQRVContainerClassAppGroup};
}

void QRVGroupManager::_removeReferenceForGroupIdentifiers(const std::vector<std::string>& groupIds,
                                                          GroupType type,
                                                          QRVCodeSigningMapping& mapping,
                                                          CountsFrom from) {
    // Spares a walk over the whole database when no group was given up.
    if (groupIds.empty())
        return;
    auto counts = _copyReferenceCountSetOfType(type, mapping, from);
    if (!counts) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to get reference count information for group type: %ld", long(type));
        return;
    }
    auto target = targetOfType(type);
    if (!target)
        return;
    _removeGroupContainersIfNeededforUser(target->first, target->second, groupIds, *counts);
}

// Expects counts taken before the references go. With counts {a: 1, b: 2} and identifiers [a, b],
// the container of a is staged, while b is left alone and its count drops to 1.
void QRVGroupManager::_removeGroupContainersIfNeededforUser(
    uint32_t userId, uint64_t groupContainerClass, const std::vector<std::string>& identifiers,
    ReferenceCounts& counts) {
    for (const std::string& group : identifiers) {
        // A group missing from the counts is inserted with 0 here. Since 0 is not 1, it is logged
        // and not staged; a reconcile pass is what picks up containers that nothing names.
        int64_t& count = counts[group];
        if (count == 1) {
            // A miss is expected: a group can be named in the signing info without its container
            // existing for this user, hence the debug level.
            Error lookup;
            auto record = QRVContainerCache::sharedInstance().containerForUser(
                userId, groupContainerClass, group, false, &lookup);
            if (record) {
                QRVLog(kQRVLogLevelNotice, __PRETTY_FUNCTION__,
                       "Last reference to group container %@ for %u is going away; removing it.",
                       group, userId);
                stageGroupContainer(userId, groupContainerClass, record);
            } else {
                QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
                       "Failed to retrieve group container %@ for %u : %@.  May not exist for this "
                       "user",
                       group, userId, lookup);
            }
        } else {
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
                   "Reference count for user: %u, ID: %@ is %ld", userId, group, long(count));
        }
        // A group named twice is judged on what remains the second time.
        --count;
    }
}

void QRVGroupManager::reconcileGroupContainersOfType(GroupType type) {
    reconcile(type, QRVCodeSigningMapping::sharedInstance(), CountsFrom::kDatabaseLock,
              __PRETTY_FUNCTION__);
}

void QRVGroupManager::reconcileGroupContainersOfTypeOnCodeSigningQueue(
    QRVCodeSigningMapping& mapping, GroupType type) {
    reconcile(type, mapping, CountsFrom::kCodeSigningQueue, __PRETTY_FUNCTION__);
}

// Shared body of both public reconcile methods. They differ in the mapping and the walk they hand
// in, and in the function name, which makes the log entry show the entry point.
void QRVGroupManager::reconcile(GroupType type, QRVCodeSigningMapping& mapping, CountsFrom from,
                                const char* function) {
    auto counts = _copyReferenceCountSetOfType(type, mapping, from);
    if (!counts) {
        QRVLog(kQRVLogLevelError, function,
               "Failed to get reference count information for group type: %ld", long(type));
        return;
    }
    auto target = targetOfType(type);
    if (!target)
        return;
    _cleanupUnreferencedGroupContainersForUser(target->first, target->second, *counts);
}

// Needs complete counts for the type, because a container whose identifier is missing from them is
// taken as unreferenced and staged.
void QRVGroupManager::_cleanupUnreferencedGroupContainersForUser(uint32_t userId,
                                                                 uint64_t containerClass,
                                                                 const ReferenceCounts& counts) {
    Error listing;
    auto all = QRVContainerCache::sharedInstance().allContainersForUser(userId, containerClass,
                                                                        false, &listing);
    // Without a list there is nothing to compare, so the pass stops and no container is staged.
    if (!all) {
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
               "Failed to fetch group container list for %u: %@", userId, listing);
        return;
    }
    for (const auto& record : *all) {
        // Both a missing entry and a zero mean unreferenced. Given containers a, b and c and
        // counts {a: 2, b: 1}, c is the one staged.
        auto it = counts.find(record->identifier());
        if (it != counts.end() && it->second != 0)
            continue;
        QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Removing group container %@ for %u at %@",
               record->identifier(), userId, record->url().path());
        stageGroupContainer(userId, containerClass, record);
    }
}

std::optional<QRVGroupManager::ReferenceCounts>
QRVGroupManager::_copyReferenceCountSetOfType(GroupType type, QRVCodeSigningMapping& mapping,
                                              CountsFrom from) {
    const bool system = type == kSystemGroups;
    ReferenceCounts counts;
    const std::string key = system ? kSystemGroupsKey : kAppGroupsKey;
    // System groups can stand under either of two entitlement keys, so the walk also gets the
    // second one; app groups have a single key.
    const auto fallBackKey =
        system ? std::optional<std::string>(kSystemGroupContainersKey) : std::nullopt;
    // Both walks take the same arguments, so one callback serves either; picking by the caller's
    // place keeps the counting rule identical on and off the queue.
    const auto walk = from == CountsFrom::kCodeSigningQueue
                          ? &QRVCodeSigningMapping::iterateGroupIdsWithKeyOnQueue
                          : &QRVCodeSigningMapping::iterateGroupIdsWithKey;
    (mapping.*walk)(
        key, fallBackKey, [&](const std::string& identifier, const Value* groups) {
            if (!groups)
                return;
            // One malformed entry is logged and skipped, and the other identifiers still count.
            if (!groups->isArray()) {
                QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                       "identifier: %@ has non-array type of group container IDs: %@", identifier,
                       *groups);
                return;
            }
            QRVLog(kQRVLogLevelDebug, __PRETTY_FUNCTION__,
                   "Entitlements for identifier %@ references container IDs: %@", identifier,
                   *groups);
            // Each identifier counts once per group, however often it repeats the name: [g, h, g]
            // adds 1 to g and 1 to h. The sort has to come first because std::unique drops
            // adjacent duplicates only. Without this step, one identifier could look like two
            // references and the count would miss the value 1 that triggers removal.
            std::vector<std::string> once = stringsOf(*groups);
            std::sort(once.begin(), once.end());
            once.erase(std::unique(once.begin(), once.end()), once.end());
            for (const std::string& group : once)
                ++counts[group];
        });
    return counts;
}

} // namespace crated
