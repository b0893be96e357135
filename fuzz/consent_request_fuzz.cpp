// A client's request to the consent daemon as the tube hands it over: the bytes decoded as a
// message body, then routed by the dispatcher over a fresh PRV.db holding a few rows. The
// first byte says which entitlements the sender holds, so the gated operations are reached
// as well as their refusals.
#include "consent/PRVRequestDispatcher.h"
#include "fuzz/ConsentFuzzDatabase.h"
#include "platform/tube/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using platform::Dictionary;
using platform::Value;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    auto body = platform::tube::wire::decodeValue({data + 1, size - 1}, {});
    if (!body.ok() || !body->isDictionary())
        return 0;
    const uint8_t held = data[0];
    ConsentFuzzDatabase fresh("consent_request_fuzz");
    auto& db = fresh.db();
    auto& rows = fresh.rows();
    const auto& apps = fresh.apps();
    grantd::PRVEntitlementGates gates(
        [held](const platform::tube::AuditToken&, const std::string& entitlement) {
            if (entitlement == grantd::kPRVManagerEntitlement)
                return Value(bool(held & 1));
            if (entitlement == grantd::kPRVPolicyOverrideEntitlement)
                return Value(bool(held & 2));
            return Value();
        });
    grantd::PRVOperationContext context{db, rows, apps, gates, {db, apps, nullptr, nullptr}};
    grantd::PRVRequestDispatcher dispatcher(context);
    const auto token = platform::tube::AuditToken::forProcess(::getpid(), ::geteuid(), ::getegid());
    Dictionary reply;
    dispatcher.handle_client_message(body->asDictionary(), token, reply);
    return 0;
}
