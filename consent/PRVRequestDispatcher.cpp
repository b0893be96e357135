/*
 * Looks up a request's "function" in a fixed table and calls the matching handler with the
 * request, the sender's token and the reply. Most entries forward to the access or policy
 * operations; the override pair and the access request are handled here, the last through a hook
 * set from outside. Handlers return nothing: success shows only in what they put in the reply, so
 * a refused or malformed request is answered without "result".
 */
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

using D = PRVRequestDispatcher;
using Handler = void (*)(D&, const Dictionary&, const AuditToken&, Dictionary&);

// The table's declared size must match its entries. A spare element would have an empty name and a
// null handler, and a request whose "function" is "" would match it and call null.
struct Operation {
    std::string_view function;
    Handler handler;
};

// The lambda captures nothing, which lets it convert to the plain function pointer in Operation
// and keeps the table constexpr. The dispatcher therefore comes in as the argument d, the name the
// entries use.
#define PRV_DISPATCH(call) [](D& d, const Dictionary& q, const AuditToken& t, Dictionary& r) { call(q, t, r); }

// Matched exactly, in this order.
constexpr std::array<Operation, 13> kOperations{{
    {"PRVAccessRequest", PRV_DISPATCH(d.handle_PRVAccessRequest)},
    {"PRVAccessCopyInformation", PRV_DISPATCH(d.access().PRVAccessCopyInformation)},
    {"PRVAccessCopyInformationForBundle",
     PRV_DISPATCH(d.access().PRVAccessCopyInformationForBundle)},
    {"PRVAccessCopyBundleIdentifiersForService",
     PRV_DISPATCH(d.access().PRVAccessCopyBundleIdentifiersForService)},
    {"PRVAccessCopyBundleIdentifiersDisabledForService",
     PRV_DISPATCH(d.access().PRVAccessCopyBundleIdentifiersDisabledForService)},
    {"PRVAccessSetInternal", PRV_DISPATCH(d.access().PRVAccessSetInternal)},
    {"PRVAccessSetOverride", PRV_DISPATCH(d.PRVAccessSetOverride)},
    {"PRVAccessGetOverride", PRV_DISPATCH(d.PRVAccessGetOverride)},
    {"PRVAccessResetInternal", PRV_DISPATCH(d.access().handle_PRVAccessResetInternal)},
    {"PRVAccessDeclarePolicy", PRV_DISPATCH(d.policies().PRVAccessDeclarePolicy)},
    {"PRVAccessSelectPolicyForExtensionWithIdentifier",
     PRV_DISPATCH(d.policies().PRVAccessSelectPolicyForExtensionWithIdentifier)},
    {"PRVAccessResetPoliciesExcept", PRV_DISPATCH(d.policies().PRVAccessResetPoliciesExcept)},
    {"PRVTestInternal", PRV_DISPATCH(d.access().handle_PRVTestInternal)},
}};

#undef PRV_DISPATCH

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

// A missing key and a value of another type both read as false, so the number 1 does not count as
// true.
bool boolFor(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->second.isBool() && it->second.asBool();
}

} // namespace

PRVRequestDispatcher::PRVRequestDispatcher(PRVOperationContext& context)
    : c_(context), access_(context), policies_(context) {}

void PRVRequestDispatcher::handle_client_message(const Dictionary& request,
                                                 const AuditToken& token, Dictionary& reply) {
    const std::string* function = stringFor(request, "function");
    // Nothing is logged for this case, whereas an unknown name is reported after the loop.
    if (!function)
        return;
    PRVLog().debug("handling request from PID[%d](%d): %{public}@", token.pid(), int(token.euid()),
                   Value(request));
    for (const auto& operation : kOperations) {
        if (operation.function == *function) {
            operation.handler(*this, request, token, reply);
            return;
        }
    }
    PRVLog().error("Ignoring unknown request (%{public}s)", *function);
}

void PRVRequestDispatcher::handle_PRVAccessRequest(const Dictionary& request,
                                                   const AuditToken& token, Dictionary& reply) {
    const std::string* service = stringFor(request, "service");
    PRVLog().debug("%s: incoming client: %d, for: %s", "handle_PRVAccessRequest", token.pid(),
                   service ? *service : std::string("(null)"));
    // Calling an empty std::function would throw, hence the test. A request without a service
    // still reaches the hook; only the log line substitutes "(null)".
    if (accessRequest_)
        accessRequest_(request, token, reply);
}

void PRVRequestDispatcher::PRVAccessSetOverride(const Dictionary& request,
                                                const AuditToken& token, Dictionary& reply) {
    const auto* service = serviceFor(request);
    bool set = boolFor(request, "override");
    // The gate is asked before the service is tested, so an unprivileged sender is logged even
    // when it names an unknown service. A request without "override" goes on with false.
    if (!c_.gates.client_has_manager_entitlement(request, token) || !service)
        return;
    std::string name(service->service);
    if (c_.db.set_service_override(name.c_str(), set) == 0)
        reply["result"] = Value(true);
}

// The token is unnamed because reading an override needs no entitlement.
void PRVRequestDispatcher::PRVAccessGetOverride(const Dictionary& request, const AuditToken&,
                                                Dictionary& reply) {
    const auto* service = serviceFor(request);
    if (!service)
        return;
    // The local string is declared outside the call so that it outlives the statement it is bound
    // to.
    std::string name(service->service);
    bool overridden = false;
    int result = c_.db.db_eval(
        "SELECT NULL FROM access_overrides WHERE service = ?",
        [&](sqlite3_stmt* s) { c_.db.bindText(s, 1, name); },
        [&](sqlite3_stmt*) { overridden = true; }, 0);
    // The two keys are independent: "override" appears only when a row was found, and "result"
    // says the query worked. A service with no override thus gets "result" true and no "override"
    // key.
    if (overridden)
        reply["override"] = Value(true);
    if (result == 0)
        reply["result"] = Value(true);
}

} // namespace grantd
