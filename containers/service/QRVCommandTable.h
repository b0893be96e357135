#pragma once

#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace crated {

class QRVClientConnection;
class QRVReplyContext;

// Every handler: the request, its reply, the caller and the error code (preset to 1). A
// handler writes its reply keys and, on failure, the code; it never sends the reply itself,
// except through the completion of a row without the reply flag.
using QRVCommandHandler = void (*)(const platform::Dictionary& request,
                                   const std::shared_ptr<QRVReplyContext>& reply,
                                   const std::shared_ptr<QRVClientConnection>& client,
                                   uint64_t* error);

struct QRVCommandRow {
    uint64_t command;
    QRVCommandHandler handler;
    const char* entitlement;
    bool dispatcherReplies; // clear in rows 4 and 21: the completion replies
    bool open;              // a caller without the entitlement may still use the row
};

inline constexpr size_t kQRVCommandCount = 31;
const std::array<QRVCommandRow, kQRVCommandCount>& QRVCommandTable();

// Entitlement keys.
inline constexpr const char* kQRVEntitlementAllowed = "com.velbin.private.Hullkeeper.allowed";
inline constexpr const char* kQRVEntitlementOtherIdLookup =
    "com.velbin.private.Hullkeeper.otherIdLookup";
inline constexpr const char* kQRVEntitlementWipeContainer =
    "com.velbin.private.Hullkeeper.wipeContainer";
inline constexpr const char* kQRVEntitlementDeleteContainerContent =
    "com.velbin.private.Hullkeeper.deleteContainerContent";
inline constexpr const char* kQRVEntitlementUserManagedAssets =
    "com.velbin.private.Hullkeeper.userManagedAssets";
inline constexpr const char* kQRVEntitlementRelocatekit =
    "com.velbin.private.Hullkeeper.relocatekit";
inline constexpr const char* kQRVEntitlementStageSharedContent =
    "com.velbin.private.Hullkeeper.stageSharedContent";
inline constexpr const char* kQRVEntitlementNetworkExtension =
    "com.velbin.private.Hullkeeper.networkExtension";

// Request readers: a missing key, or one of another type, reads as none.
std::optional<std::string> requestStringForKey(const platform::Dictionary& request,
                                               const char* key);
std::optional<platform::Uuid> requestUUIDForKey(const platform::Dictionary& request,
                                                const char* key);
platform::Value requestObjectForKey(const platform::Dictionary& request, const char* key);
// "Identifier" when present, else the caller's own identifier (none for neither).
platform::Value requestIdentifierOrClientId(const platform::Dictionary& request,
                                            const QRVClientConnection& client);
uint64_t requestUInt64ForKey(const platform::Dictionary& request, const char* key);
bool requestBoolForKey(const platform::Dictionary& request, const char* key);

// The user id a request may act on for a class; false (with 38 in *error, logged) when the
// caller may not name it.
bool validateUserId(uint32_t userId, uint64_t containerClass, uint32_t callerUserId,
                    uint32_t* userIdUsed, uint64_t* error);

} // namespace crated
