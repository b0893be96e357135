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

constexpr bool kReplies = true;
constexpr bool kCompletionReplies = false;
constexpr bool kOpen = true;
constexpr bool kClosed = false;

// A caller above this user id acts on itself only.
constexpr uint32_t kQRVLastSystemUserId = 500;
// "UserID" 1 stands for the current mobile user.
constexpr uint32_t kQRVMobileUserAlias = 1;

constexpr std::array<QRVCommandRow, kQRVCommandCount> kRows{{
    {0, h::createOrLookupContainer, kQRVEntitlementAllowed, kReplies, kOpen},
    {1, h::containersForClass, kQRVEntitlementAllowed, kReplies, kClosed},
    {2, h::replaceContainer, kQRVEntitlementAllowed, kReplies, kClosed},
    {3, h::stageContainerForDelete, kQRVEntitlementAllowed, kReplies, kClosed},
    {4, h::deleteContainersOnDeathRow, kQRVEntitlementUserManagedAssets, kCompletionReplies,
     kClosed},
    {5, h::setInfoValue, kQRVEntitlementAllowed, kReplies, kClosed},
    {6, h::infoValue, kQRVEntitlementAllowed, kReplies, kClosed},
    {7, h::containerMetadata, kQRVEntitlementAllowed, kReplies, kClosed},
    {8, h::recreateDefaultStructure, kQRVEntitlementAllowed, kReplies, kClosed},
    {9, h::regenerateDirectoryUUID, kQRVEntitlementAllowed, kReplies, kClosed},
    {10, h::deleteContainer, kQRVEntitlementAllowed, kReplies, kClosed},
    {11, h::wipeContainer, kQRVEntitlementWipeContainer, kReplies, kClosed},
    {12, h::deleteContainerContent, kQRVEntitlementDeleteContainerContent, kReplies, kClosed},
    {13, h::groupContainerPaths, kQRVEntitlementAllowed, kReplies, kOpen},
    {14, h::groupContainerIdentifiers, kQRVEntitlementAllowed, kReplies, kClosed},
    {15, h::systemContainerPath, kQRVEntitlementAllowed, kReplies, kOpen},
    {16, h::systemGroupContainerPaths, kQRVEntitlementAllowed, kReplies, kOpen},
    {17, h::systemGroupContainerPath, kQRVEntitlementAllowed, kReplies, kOpen},
    {18, h::processCodeSigningInfo, kQRVEntitlementAllowed, kReplies, kClosed},
    {19, h::getCodeSigningInfo, kQRVEntitlementAllowed, kReplies, kClosed},
    {20, h::invalidateCodeSigningInfo, kQRVEntitlementAllowed, kReplies, kClosed},
    {21, h::setDataProtection, kQRVEntitlementAllowed, kCompletionReplies, kClosed},
    {22, h::recreateDefaultStructure, kQRVEntitlementAllowed, kReplies, kClosed},
    {23, h::diskUsage, kQRVEntitlementAllowed, kReplies, kClosed},
    {24, h::performRelocatekit, kQRVEntitlementRelocatekit, kReplies, kClosed},
    {25, h::retryTest, kQRVEntitlementAllowed, kReplies, kClosed},
    {26, h::stageSharedContent, kQRVEntitlementStageSharedContent, kReplies, kClosed},
    {27, h::setNetworkExtension, kQRVEntitlementNetworkExtension, kReplies, kClosed},
    {28, h::userManagedAssetsPath, kQRVEntitlementUserManagedAssets, kReplies, kOpen},
    {29, h::deleteUserManagedAsset, kQRVEntitlementUserManagedAssets, kReplies, kClosed},
    {30, h::performPerUserRelocatekit, kQRVEntitlementAllowed, kReplies, kClosed},
}};

const Value* find(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    return it == request.end() ? nullptr : &it->second;
}

// Bundle classes belong to 33, system classes to 499; a caller above 500 acts on itself;
// below, 1 is the mobile user and any other id must suit the class.
std::optional<uint32_t> userIdForRequest(uint32_t userId, uint64_t containerClass,
                                         uint32_t callerUserId) {
    if (QRVIsBundleClass(containerClass))
        return userId == kQRVInstallerUserId ? std::optional(userId) : std::nullopt;
    if (QRVIsSystemClass(containerClass))
        return userId == kQRVSystemContainerUserId ? std::optional(userId) : std::nullopt;
    if (callerUserId > kQRVLastSystemUserId) {
        if (userId == callerUserId || userId == kQRVMobileUserAlias)
            return callerUserId;
        return std::nullopt;
    }
    if (userId == kQRVMobileUserAlias)
        return QRVGlobalConfiguration::sharedInstance().currentMobileUserId();
    return userIdValidForClass(containerClass, userId) ? std::optional(userId) : std::nullopt;
}

} // namespace

const std::array<QRVCommandRow, kQRVCommandCount>& QRVCommandTable() {
    return kRows;
}

std::optional<std::string> requestStringForKey(const Dictionary& request, const char* key) {
    const Value* value = find(request, key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

std::optional<platform::Uuid> requestUUIDForKey(const Dictionary& request, const char* key) {
    const Value* value = find(request, key);
    if (!value || !value->isUuid())
        return std::nullopt;
    return value->asUuid();
}

Value requestObjectForKey(const Dictionary& request, const char* key) {
    const Value* value = find(request, key);
    if (!value || value->isFd())
        return Value();
    return *value;
}

Value requestIdentifierOrClientId(const Dictionary& request, const QRVClientConnection& client) {
    if (auto identifier = requestStringForKey(request, "Identifier"))
        return Value(*identifier);
    if (client.clientBundleIdentifier())
        return Value(*client.clientBundleIdentifier());
    return Value();
}

uint64_t requestUInt64ForKey(const Dictionary& request, const char* key) {
    const Value* value = find(request, key);
    // Signed and unsigned numbers both: property-list forms do not keep the difference.
    return value && value->isInteger() ? value->asUInt() : 0;
}

bool requestBoolForKey(const Dictionary& request, const char* key) {
    const Value* value = find(request, key);
    return value && value->isBool() && value->asBool();
}

bool validateUserId(uint32_t userId, uint64_t containerClass, uint32_t callerUserId,
                    uint32_t* userIdUsed, uint64_t* error) {
    auto used = userIdForRequest(userId, containerClass, callerUserId);
    if (!used) {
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
