// A client's request to the consent daemon as the tube hands it over: the bytes decoded as a
// message body, then routed by the dispatcher over a fresh PRV.db holding a few rows. The
// first byte says which entitlements the sender holds, so the gated operations are reached
// as well as their refusals.
#include "consent/PRVAccessRows.h"
#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVRequestDispatcher.h"
#include "platform/tube/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using platform::Dictionary;
using platform::Value;

// One installed app, com.a, with one plug-in.
class Registry final : public grantd::PRVApplicationRegistry {
public:
    std::optional<grantd::PRVApplicationProxy>
    applicationProxyForIdentifier(const std::string& bundleId, bool) const override {
        if (bundleId != "com.a")
            return std::nullopt;
        return grantd::PRVApplicationProxy{
            "A", std::nullopt, true, {{"com.a.ext", "1"}}, std::nullopt};
    }
    std::optional<std::string> bundlePathForIdentifier(const std::string&) const override {
        return std::nullopt;
    }
};

// Nothing is ended for real: the fuzzer's own process stands for every client.
grantd::PRVProcessControl recordedOnly() {
    grantd::PRVProcessControl c;
    c.processIDForDisplayIdentifier =
        [](const std::string&, const grantd::PRVApplicationRegistry&) { return pid_t(0); };
    c.terminateWithReason = [](pid_t, uint32_t, uint64_t, const char*, uint64_t) { return 0; };
    c.removeExternalService = [](const char*, const char*,
                                 const std::shared_ptr<platform::dispatch::Queue>&,
                                 std::function<void(int)> completion) { completion(0); };
    return c;
}

const std::string& directory() {
    static const std::string made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "consent_request_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return made;
}

constexpr const char* kRows[] = {
    "INSERT INTO access VALUES ('kPRVServiceCamera', 'com.a', 0, 1, 1, NULL, NULL)",
    "INSERT INTO access VALUES ('kPRVServicePhotos', 'com.b', 0, 0, 2, NULL, NULL)",
    "INSERT INTO access VALUES ('kPRVServiceCamera', '/usr/bin/tool', 1, 1, 1, NULL, NULL)",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    auto body = platform::tube::wire::decodeValue({data + 1, size - 1}, {});
    if (!body.ok() || !body->isDictionary())
        return 0;
    const uint8_t held = data[0];
    std::error_code ec;
    std::filesystem::remove_all(directory(), ec);
    std::filesystem::create_directories(directory(), ec);
    auto queue = platform::dispatch::Queue::serial("consent.fuzz.requests");
    grantd::PRVDatabase db(directory(), queue, [] {});
    auto apps = std::make_shared<Registry>();
    grantd::PRVAccessRows rows(db, apps, recordedOnly());
    for (const char* sql : kRows)
        if (db.db_eval(sql, nullptr, nullptr, 0) != 0)
            std::abort();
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
    db.close();
    return 0;
}
