#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/CommandRequest.h"
#include "platform/tube/CommandTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace crated {

class QRVClientConnection;
class QRVReplyContext;
struct QRVEnvironment;

using QRVRequest = platform::tube::CommandRequest;

// Every handler: the daemon's environment, the request, its reply, the caller and the error
// code (preset to 1). A
// handler writes its reply keys and, on failure, the code; it never sends the reply itself,
// except through the completion of a row without the reply flag.
using QRVCommandHandler = void (*)(const QRVEnvironment& env, const QRVRequest& request,
                                   const std::shared_ptr<QRVReplyContext>& reply,
                                   const std::shared_ptr<QRVClientConnection>& client,
                                   uint64_t* error);

struct QRVCommandRow {
    uint64_t number;
    const char* entitlement;
    QRVCommandHandler handler;
    bool dispatcherReplies; // clear in rows 4 and 21: the completion replies
    bool open;              // a caller without the entitlement may still use the row
};

inline constexpr size_t kQRVCommandCount = 31;
using QRVCommands = platform::tube::CommandTable<QRVCommandRow, kQRVCommandCount>;
// Each row sits at the index of its number; the table does not build otherwise.
const QRVCommands& QRVCommandTable();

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

// A number key as crated reads it: an integer of either sign, taken as its 64 bits (a negative
// one wraps), so a "UserID" of -1 names user 4294967295 and fails the user check instead of
// reading as 0. Another type reads as none; read it with value_or(0).
struct QRVRequestNumber {
    constexpr QRVRequestNumber(uint64_t bits = 0) : bits(bits) {}
    constexpr operator uint64_t() const { return bits; }
    uint64_t bits;
};

// "Identifier" when it is a string, else null.
platform::Value requestIdentifierOrNone(const QRVRequest& request);
// "Identifier" when it is a string, else the caller's own identifier (none for neither).
platform::Value requestIdentifierOrClientId(const QRVRequest& request,
                                            const QRVClientConnection& client);

// The user id a request may act on for a class; false (with 38 in *error, logged) when the
// caller may not name it.
bool validateUserId(uint32_t userId, uint64_t containerClass, uint32_t callerUserId,
                    uint32_t* userIdUsed, uint64_t* error);

} // namespace crated

template <> struct platform::tube::ValueCoding<crated::QRVRequestNumber> {
    static std::optional<crated::QRVRequestNumber> read(const Value& value) {
        if (!value.isInteger())
            return std::nullopt;
        return crated::QRVRequestNumber(value.asUInt());
    }
};
