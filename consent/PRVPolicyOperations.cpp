/*
 * Stores, selects and resets the policies an app declares, with every row keyed by the calling
 * app's own bundle identifier rather than one from the request. Each operation checks the
 * request's fields first, then callingApp for the entitlement and identity, and only then touches
 * the database. A request that fails these checks leaves the reply untouched, so the caller sees
 * no "result".
 */
#include "consent/PRVPolicyOperations.h"

#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"

#include <sqlite3.h>

namespace grantd {

using platform::Dictionary;
using platform::Value;

namespace {

// The UUID's text form is what the database holds. Declaring, selecting and the reset's exceptions
// all use the same conversion, so equal UUIDs compare equal as text.
std::optional<std::string> policyFor(const Dictionary& request) {
    auto it = request.find("policy");
    if (it == request.end() || !it->second.isUuid())
        return std::nullopt;
    return it->second.asUuid().string();
}

// The pointer leads into the request, so it is valid only while the request lives unchanged.
const std::string* stringFor(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->second.isString())
        return nullptr;
    return &it->second.asString();
}

} // namespace

std::optional<std::string> PRVPolicyOperations::callingApp(const Token& token) const {
    // The gate comes first, so a sender without the entitlement is never identified.
    if (!c_.gates.client_has_policy_override_entitlement(token))
        return std::nullopt;
    auto client = Client::initWithPid(token, c_.clients);
    if (!client)
        return std::nullopt;
    std::string identifier = BQBundleGetIdentifier(client->bundle());
    // An empty identifier is refused, as otherwise all apps lacking one would share the rows
    // stored under "".
    if (identifier.empty())
        return std::nullopt;
    return identifier;
}

void PRVPolicyOperations::PRVAccessDeclarePolicy(const Request& request, const Token& token,
                                                 Reply& reply) {
    auto policy = policyFor(request);
    const std::string* display = stringFor(request, "display");
    if (!policy || !display)
        return;
    auto app = callingApp(token);
    if (!app)
        return;
    // An update in place: replacing the row would give it a new id and cascade the selection
    // and every decision made under the policy away.
    int result = c_.db.db_eval(
        "INSERT INTO policies (bundle_id, uuid, display) VALUES (?, ?, ?) ON CONFLICT(bundle_id, "
        "uuid) DO UPDATE SET display = excluded.display;",
        [&](sqlite3_stmt* s) {
            c_.db.bindText(s, 1, *app);
            c_.db.bindText(s, 2, *policy);
            c_.db.bindText(s, 3, *display);
        },
        nullptr, 0);
    if (result == 0)
        reply["result"] = Value(true);
}

void PRVPolicyOperations::PRVAccessSelectPolicyForExtensionWithIdentifier(const Request& request,
                                                                          const Token& token,
                                                                          Reply& reply) {
    auto policy = policyFor(request);
    const std::string* extension = stringFor(request, "bundle_id");
    if (!policy || !extension)
        return;
    auto app = callingApp(token);
    if (!app)
        return;
    bool found = false;
    // The id is read and used in one transaction, so the policy cannot be removed between the two
    // statements.
    int result = c_.db.db_transaction([&] {
        int64_t policyId = 0;
        int selected = c_.db.db_eval(
            "SELECT id FROM policies WHERE bundle_id = ? AND uuid = ?",
            [&](sqlite3_stmt* s) {
                c_.db.bindText(s, 1, *app);
                c_.db.bindText(s, 2, *policy);
            },
            [&](sqlite3_stmt* s) {
                policyId = sqlite3_column_int64(s, 0);
                found = true;
            },
            1);
        // An unknown policy returns 0 here, so it is not an error: the reply then carries "result"
        // false. A database failure leaves "result" out, and a stored selection gives true.
        if (selected != 0 || !found)
            return selected;
        // The values are bound by position, so their order must follow the table's columns.
        return c_.db.db_eval(
            "INSERT OR REPLACE INTO active_policy VALUES (?, ?, ?)",
            [&](sqlite3_stmt* s) {
                c_.db.bindText(s, 1, *extension);
                c_.db.bindInt(s, 2, 0);
                c_.db.bindInt64(s, 3, policyId);
            },
            nullptr, 1);
    });
    if (result == 0)
        reply["result"] = Value(found);
}

// Inserts every element; 1 when one is no UUID or its insert fails, so that nothing the
// caller meant to keep is deleted.
int PRVPolicyOperations::gatherExceptions(const platform::Array& exceptions) {
    for (const auto& element : exceptions) {
        if (!element.isUuid()) {
            PRVLog().error("Refusing policy reset: an exception is no UUID (%{public}s)",
                           element.description());
            return 1;
        }
        std::string uuid = element.asUuid().string();
        if (c_.db.db_eval("INSERT INTO _exceptions VALUES (?)",
                          [&](sqlite3_stmt* s) { c_.db.bindText(s, 1, uuid); }, nullptr, 1) != 0)
            return 1;
    }
    return 0;
}

void PRVPolicyOperations::PRVAccessResetPoliciesExcept(const Request& request, const Token& token,
                                                       Reply& reply) {
    auto it = request.find("exceptions");
    if (it == request.end() || !it->second.isArray())
        return;
    const platform::Array& exceptions = it->second.asArray();
    auto app = callingApp(token);
    if (!app)
        return;
    int result = c_.db.db_transaction([&] {
        // NOT NULL matters to the delete below: a single NULL in the list would keep NOT IN from
        // ever being true, and nothing would be deleted. The table has no unique constraint, so an
        // exception given twice is harmless.
        if (c_.db.db_eval("CREATE TEMPORARY TABLE _exceptions (uuid TEXT NOT NULL)", nullptr,
                          nullptr, 1) != 0)
            return 1;
        int outcome = gatherExceptions(exceptions);
        // With policies A, B and C and the exception B, A and C are deleted. An empty exceptions
        // array deletes all of the app's policies; other apps' rows are outside the bundle_id
        // condition.
        if (outcome == 0)
            outcome = c_.db.db_eval(
                "DELETE FROM policies WHERE bundle_id = ? AND uuid NOT IN (SELECT uuid FROM "
                "_exceptions)",
                [&](sqlite3_stmt* s) { c_.db.bindText(s, 1, *app); }, nullptr, 1);
        // Dropped after a failed gathering too: a temporary table lasts as long as its connection,
        // and a leftover would make the next reset's CREATE fail.
        c_.db.db_eval("DROP TABLE IF EXISTS _exceptions", nullptr, nullptr, 1);
        return outcome;
    });
    // Sent whatever the outcome, even when the reset failed.
    c_.db.notify_access_changed();
    if (result == 0)
        reply["result"] = Value(true);
}

} // namespace grantd
