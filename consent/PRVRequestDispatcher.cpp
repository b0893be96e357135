#include "consent/PRVRequestDispatcher.h"

#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVServiceTable.h"

#include <array>
#include <string_view>

namespace grantd {

using platform::Dictionary;
using platform::Value;
using platform::tube::AuditToken;

namespace {

using Handler = void (PRVRequestDispatcher::*)(const Dictionary&, const AuditToken&, Dictionary&);

struct Operation {
    std::string_view function;
    Handler handler;
};

// Matched exactly, in this order.
constexpr std::array<Operation, 2> kOperations{{
    {"PRVAccessSetOverride", &PRVRequestDispatcher::PRVAccessSetOverride},
    {"PRVAccessGetOverride", &PRVRequestDispatcher::PRVAccessGetOverride},
}};

const std::string* stringFor(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->second.isString())
        return nullptr;
    return &it->second.asString();
}

// The known service named by "service", or null.
const PRVServiceAttributes* serviceFor(const Dictionary& request) {
    const std::string* name = stringFor(request, "service");
    return name ? service_attributes_for_name(*name) : nullptr;
}

bool boolFor(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->second.isBool() && it->second.asBool();
}

} // namespace

PRVRequestDispatcher::PRVRequestDispatcher(PRVDatabase& db, EntitlementLookup entitlements)
    : db_(db), entitlements_(std::move(entitlements)) {}

void PRVRequestDispatcher::handle_client_message(const Dictionary& request,
                                                 const AuditToken& token, Dictionary& reply) {
    const std::string* function = stringFor(request, "function");
    if (!function)
        return;
    PRVLog().info("handling request from PID[%d](%d): %{public}@", token.pid(),
                  int(token.euid()), Value(request));
    for (const auto& operation : kOperations) {
        if (operation.function == *function) {
            (this->*operation.handler)(request, token, reply);
            return;
        }
    }
    PRVLog().error("Ignoring unknown request (%{public}s)", *function);
}

bool PRVRequestDispatcher::holdsTrue(const AuditToken& token, const char* entitlement) {
    Value value = entitlements_(token, entitlement);
    return value.isBool() && value.asBool();
}

bool PRVRequestDispatcher::client_has_manager_entitlement(const Dictionary& request,
                                                          const AuditToken& token) {
    if (holdsTrue(token, kPRVManagerEntitlement))
        return true;
    const std::string* function = stringFor(request, "function");
    PRVLog().error("Refusing %{public}s from unprivileged client (pid %d)",
                   function ? *function : std::string(), token.pid());
    return false;
}

bool PRVRequestDispatcher::client_has_policy_override_entitlement(const AuditToken& token) {
    return holdsTrue(token, kPRVPolicyOverrideEntitlement);
}

void PRVRequestDispatcher::PRVAccessSetOverride(const Dictionary& request,
                                                const AuditToken& token, Dictionary& reply) {
    const auto* service = serviceFor(request);
    bool set = boolFor(request, "override");
    if (!client_has_manager_entitlement(request, token) || !service)
        return;
    std::string name(service->service);
    if (db_.set_service_override(name.c_str(), set) == 0)
        reply["result"] = Value(true);
}

void PRVRequestDispatcher::PRVAccessGetOverride(const Dictionary& request, const AuditToken&,
                                                Dictionary& reply) {
    const auto* service = serviceFor(request);
    if (!service)
        return;
    std::string name(service->service);
    bool overridden = false;
    int result = db_.db_eval(
        "SELECT NULL FROM access_overrides WHERE service = ?",
        [&](sqlite3_stmt* s) { db_.bindText(s, 1, name); },
        [&](sqlite3_stmt*) { overridden = true; }, 0);
    if (overridden)
        reply["override"] = Value(true);
    if (result == 0)
        reply["result"] = Value(true);
}

} // namespace grantd
