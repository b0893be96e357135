/*
 * Holds the constant table that ties a command number to an entitlement, a handler and two flags,
 * and the helpers that settle which identifier and which user a request acts on. The entitlement
 * gate judges a caller by its row; the helpers then turn the request's fields and the caller's own
 * identity into values to work with. Nothing here keeps changing state: the current mobile user is
 * asked of the global configuration at each use.
 */
#include "containers/service/QRVCommandTable.h"

#include "containers/front/QRVClientConnection.h"
#include "containers/service/QRVCommandHandlers.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"
#include "containers/storage/QRVGlobalConfiguration.h"

namespace crated {

using platform::Dictionary;
using platform::Value;
namespace h = handlers;

namespace {

// The first pair fills dispatcherReplies and the second fills open. Both columns are plain
// booleans, so swapping them in a row would still compile.
constexpr bool kReplies = true;
constexpr bool kCompletionReplies = false;
constexpr bool kOpen = true;
constexpr bool kClosed = false;

// A caller above this user id acts on itself only.
constexpr uint32_t kQRVLastSystemUserId = 500;
// "UserID" 1 stands for the current mobile user.
constexpr uint32_t kQRVMobileUserAlias = 1;

// The number in a row must equal its position, so a new command goes at the end and raises
// kQRVCommandCount with it. Rows 0, 13, 15, 16, 17 and 28 are open: a caller without the named
// entitlement gets through, but its client object is built as not entitled. The entitlement of row
// 11 is the one the gate also reads as an array of identifiers.
constexpr auto kRows = platform::tube::commands<QRVCommandRow>({
    {0, kQRVEntitlementAllowed, h::createOrLookupContainer, kReplies, kOpen},
    {1, kQRVEntitlementAllowed, h::containersForClass, kReplies, kClosed},
    {2, kQRVEntitlementAllowed, h::replaceContainer, kReplies, kClosed},
    {3, kQRVEntitlementAllowed, h::stageContainerForDelete, kReplies, kClosed},
    {4, kQRVEntitlementUserManagedAssets, h::deleteContainersOnDeathRow, kCompletionReplies,
     kClosed},
    {5, kQRVEntitlementAllowed, h::setInfoValue, kReplies, kClosed},
    {6, kQRVEntitlementAllowed, h::infoValue, kReplies, kClosed},
    {7, kQRVEntitlementAllowed, h::containerMetadata, kReplies, kClosed},
    {8, kQRVEntitlementAllowed, h::recreateDefaultStructure, kReplies, kClosed},
    {9, kQRVEntitlementAllowed, h::regenerateDirectoryUUID, kReplies, kClosed},
    {10, kQRVEntitlementAllowed, h::deleteContainer, kReplies, kClosed},
    {11, kQRVEntitlementWipeContainer, h::wipeContainer, kReplies, kClosed},
    {12, kQRVEntitlementDeleteContainerContent, h::deleteContainerContent, kReplies, kClosed},
    {13, kQRVEntitlementAllowed, h::groupContainerPaths, kReplies, kOpen},
    {14, kQRVEntitlementAllowed, h::groupContainerIdentifiers, kReplies, kClosed},
    {15, kQRVEntitlementAllowed, h::systemContainerPath, kReplies, kOpen},
    {16, kQRVEntitlementAllowed, h::systemGroupContainerPaths, kReplies, kOpen},
    {17, kQRVEntitlementAllowed, h::systemGroupContainerPath, kReplies, kOpen},
    {18, kQRVEntitlementAllowed, h::processCodeSigningInfo, kReplies, kClosed},
    {19, kQRVEntitlementAllowed, h::getCodeSigningInfo, kReplies, kClosed},
    {20, kQRVEntitlementAllowed, h::invalidateCodeSigningInfo, kReplies, kClosed},
    {21, kQRVEntitlementAllowed, h::setDataProtection, kCompletionReplies, kClosed},
    {22, kQRVEntitlementAllowed, h::recreateDefaultStructure, kReplies, kClosed},
    {23, kQRVEntitlementAllowed, h::diskUsage, kReplies, kClosed},
    {24, kQRVEntitlementRelocatekit, h::performRelocatekit, kReplies, kClosed},
    {25, kQRVEntitlementAllowed, h::retryTest, kReplies, kClosed},
    {26, kQRVEntitlementStageSharedContent, h::stageSharedContent, kReplies, kClosed},
    {27, kQRVEntitlementNetworkExtension, h::setNetworkExtension, kReplies, kClosed},
    {28, kQRVEntitlementUserManagedAssets, h::userManagedAssetsPath, kReplies, kOpen},
    {29, kQRVEntitlementUserManagedAssets, h::deleteUserManagedAsset, kReplies, kClosed},
    {30, kQRVEntitlementAllowed, h::performPerUserRelocatekit, kReplies, kClosed},
});
static_assert(kRows.size() == kQRVCommandCount);

// Bundle classes belong to 33, system classes to 499; a caller above 500 acts on itself;
// below, 1 is the mobile user and any other id must suit the class.
std::optional<uint32_t> userIdForRequest(uint32_t userId, uint64_t containerClass,
                                         uint32_t callerUserId) {
    // The class is looked at before the caller. For a bundle class, user 33 is accepted even from
    // caller 501, and the alias 1 is refused like any other id.
    if (QRVIsBundleClass(containerClass))
        return userId == kQRVInstallerUserId ? std::optional(userId) : std::nullopt;
    if (QRVIsSystemClass(containerClass))
        return userId == kQRVSystemContainerUserId ? std::optional(userId) : std::nullopt;
    // The comparison is strict, so caller 500 still counts as a system user. Caller 501 gets 501
    // whether it names 501 or 1, and gets none when it names 502.
    if (callerUserId > kQRVLastSystemUserId) {
        if (userId == callerUserId || userId == kQRVMobileUserAlias)
            return callerUserId;
        return std::nullopt;
    }
    // The alias is replaced before the class check below, so the id 1 itself is not tested against
    // the class.
    if (userId == kQRVMobileUserAlias)
        return QRVGlobalConfiguration::sharedInstance().currentMobileUserId();
    return userIdValidForClass(containerClass, userId) ? std::optional(userId) : std::nullopt;
}

} // namespace

const QRVCommands& QRVCommandTable() {
    return kRows;
}

Value requestIdentifierOrNone(const QRVRequest& request) {
    auto identifier = request.get<std::string>("Identifier");
    return identifier ? Value(std::move(*identifier)) : Value();
}

Value requestIdentifierOrClientId(const QRVRequest& request, const QRVClientConnection& client) {
    if (auto identifier = request.get<std::string>("Identifier"))
        return Value(std::move(*identifier));
    if (client.clientBundleIdentifier())
        return Value(*client.clientBundleIdentifier());
    return Value();
}

bool validateUserId(uint32_t userId, uint64_t containerClass, uint32_t callerUserId,
                    uint32_t* userIdUsed, uint64_t* error) {
    // The id that comes back can differ from the one asked for, as when the alias 1 was named.
    // Code that goes on to touch containers has to use *userIdUsed, which is written on success
    // only.
    auto used = userIdForRequest(userId, containerClass, callerUserId);
    if (!used) {
        // Without an error pointer the refusal is not logged either, and the false result is its
        // only sign.
        if (error) {
            QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__,
                   "Invalid userId %u for class %llu from client %u", userId, containerClass,
                   callerUserId);
            *error = kQRVErrorInvalidArgument;
        }
        return false;
    }
    if (userIdUsed)
        *userIdUsed = *used;
    return true;
}

} // namespace crated
