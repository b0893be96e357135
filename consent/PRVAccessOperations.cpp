#include "consent/PRVAccessOperations.h"

#include "consent/PRVAccessRows.h"
#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDSyncControllerInterface.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVServiceTable.h"
#include "platform/tube/Transaction.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace grantd {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kAllowEntitlement = "com.velbin.private.prv.allow";

const std::string* stringFor(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    if (it == request.end() || !it->second.isString())
        return nullptr;
    return &it->second.asString();
}

const PRVServiceAttributes* serviceFor(const Dictionary& request) {
    const std::string* name = stringFor(request, "service");
    return name ? service_attributes_for_name(*name) : nullptr;
}

bool boolFor(const Dictionary& request, const char* key) {
    auto it = request.find(key);
    return it != request.end() && it->second.isBool() && it->second.asBool();
}

const char* text(sqlite3_stmt* statement, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
}

// A directory's file URL as an absolute string, the bytes outside the unreserved set and "/"
// percent-encoded.
std::string absoluteDirectoryURL(const std::string& path) {
    std::string url = "file://";
    for (unsigned char ch : path) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            url += char(ch);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", ch);
            url += escaped;
        }
    }
    if (url.back() != '/')
        url += '/';
    return url;
}

bool grantedByEntitlement(const PRVApplicationProxy& proxy, const std::string& service) {
    if (!proxy.entitlements)
        return false;
    auto it = proxy.entitlements->find(kAllowEntitlement);
    if (it == proxy.entitlements->end() || !it->second.isArray())
        return false;
    for (const auto& element : it->second.asArray()) {
        if (element.isString() && element.asString() == service)
            return true;
    }
    return false;
}

// The stored decision's common part: "granted", and "last_used" (0 without a joined time).
void addDecision(sqlite3_stmt* s, int allowedColumn, Dictionary& entry) {
    entry["granted"] = Value(sqlite3_column_int(s, allowedColumn) != 0);
    entry["last_used"] = Value(int64_t(sqlite3_column_int64(s, allowedColumn + 1)));
}

} // namespace

bool PRVAccessOperations::listedInInformation(const char* client, int clientType,
                                              const std::string& service, Dictionary& entry,
                                              bool& registryFailed) const {
    if (!client)
        return false;
    if (clientType == 1) {
        if (::access(client, F_OK) != 0)
            return false;
        entry["path"] = Value(std::string(client));
        return true;
    }
    if (clientType != 0)
        return false;
    auto lookup = c_.apps->lookUpApplication(client, false);
    if (!lookup.answered)
        registryFailed = true;
    const auto& proxy = lookup.app;
    if (!proxy || !proxy->bundleURL || grantedByEntitlement(*proxy, service))
        return false;
    entry["bundle"] = Value(absoluteDirectoryURL(*proxy->bundleURL));
    return true;
}

void PRVAccessOperations::PRVAccessCopyInformation(const Request& request, const Token& token,
                                                   Reply& reply) {
    const auto* service = serviceFor(request);
    bool allowed = c_.gates.client_has_manager_entitlement(request, token);
    if (!service || !allowed)
        return;
    std::string name(service->service);
    Array clients;
    bool registryFailed = false;
    int result = c_.db.db_eval(
        // Joined on the key alone: a natural join would also match policy_id, which is NULL
        // for every client but policy clients, and never join their times.
        "SELECT client, client_type, allowed, last_used_time FROM access LEFT JOIN access_times "
        "USING (service, client, client_type) WHERE service = ?",
        [&](sqlite3_stmt* s) { c_.db.bindText(s, 1, name); },
        [&](sqlite3_stmt* s) {
            Dictionary entry;
            if (!listedInInformation(text(s, 0), sqlite3_column_int(s, 1), name, entry,
                                     registryFailed))
                return;
            addDecision(s, 2, entry);
            clients.push_back(Value(std::move(entry)));
        },
        0);
    // A list that leaves out apps nobody could look up would read as complete.
    if (registryFailed)
        PRVLog().error("PRVAccessCopyInformation: the application registry could not be asked; "
                       "no clients for %{public}s",
                       name);
    else if (result == 0)
        reply["clients"] = Value(std::move(clients));
}

void PRVAccessOperations::PRVAccessCopyInformationForBundle(const Request& request,
                                                            const Token& token, Reply& reply) {
    auto client = Client::initWithMessage(request, c_.clients);
    bool allowed = c_.gates.client_has_manager_entitlement(request, token);
    if (!client || !client->client() || !allowed)
        return;
    Array services;
    int result = c_.db.db_eval(
        "SELECT service, allowed, last_used_time FROM access LEFT JOIN access_times USING "
        "(service, client, client_type) WHERE client = ? AND client_type = ?",
        [&](sqlite3_stmt* s) {
            c_.db.bindText(s, 1, *client->client());
            c_.db.bindInt(s, 2, client->client_type());
        },
        [&](sqlite3_stmt* s) {
            const char* service = text(s, 0);
            if (!service)
                return;
            Dictionary entry{{"service", std::string(service)}};
            addDecision(s, 1, entry);
            services.push_back(Value(std::move(entry)));
        },
        0);
    if (result == 0)
        reply["services"] = Value(std::move(services));
}

void PRVAccessOperations::copyBundleIdentifiers(const char* sql, const Request& request,
                                                const Token& token, Reply& reply) {
    const auto* service = serviceFor(request);
    bool allowed = c_.gates.client_has_manager_entitlement(request, token);
    if (!service || !allowed)
        return;
    std::string name(service->service);
    Array clients;
    int result = c_.db.db_eval(
        sql,
        [&](sqlite3_stmt* s) {
            c_.db.bindText(s, 1, name);
            c_.db.bindInt(s, 2, kPRVClientTypeBundle);
        },
        [&](sqlite3_stmt* s) {
            if (const char* client = text(s, 0))
                clients.push_back(Value(std::string(client)));
        },
        0);
    if (result == 0)
        reply["clients"] = Value(std::move(clients));
}

void PRVAccessOperations::PRVAccessCopyBundleIdentifiersForService(const Request& request,
                                                                   const Token& token,
                                                                   Reply& reply) {
    copyBundleIdentifiers(
        "SELECT client FROM access WHERE service = ? AND client_type = ? AND allowed != 0",
        request, token, reply);
}

void PRVAccessOperations::PRVAccessCopyBundleIdentifiersDisabledForService(const Request& request,
                                                                           const Token& token,
                                                                           Reply& reply) {
    copyBundleIdentifiers(
        "SELECT client FROM access WHERE service = ? AND client_type = ? AND allowed = 0",
        request, token, reply);
}

void PRVAccessOperations::PRVAccessSetInternal(const Request& request, const Token& token,
                                               Reply& reply) {
    const auto* service = serviceFor(request);
    auto client = Client::initWithMessage(request, c_.clients);
    bool granted = boolFor(request, "granted");
    bool allowed = c_.gates.client_has_manager_entitlement(request, token);
    if (!service || !client || !client->client() || !allowed)
        return;
    std::string name(service->service);
    const std::string& clientString = *client->client();
    int result = c_.db.db_eval(
        "INSERT OR REPLACE INTO access VALUES (?, ?, ?, ?, ?, NULL, NULL)",
        [&](sqlite3_stmt* s) {
            c_.db.bindText(s, 1, name);
            c_.db.bindText(s, 2, clientString);
            c_.db.bindInt(s, 3, client->client_type());
            c_.db.bindInt(s, 4, granted ? 1 : 0);
            c_.db.bindInt(s, 5, 1);
        },
        nullptr, 0);
    if (result != 0)
        return;
    c_.db.notify_access_changed();
    if (c_.sync && c_.sync->isSyncingEnabled())
        c_.sync->syncAccessUpdateForServiceIdentifier(name, clientString, client->client_type(),
                                                      granted ? 2 : 3, 1);
    c_.rows.terminate_client_for_access_change(name.c_str(), clientString.c_str(),
                                               client->client_type());
    reply["result"] = Value(true);
}

void PRVAccessOperations::handle_PRVAccessResetInternal(const Request& request, const Token& token,
                                                        Reply& reply) {
    auto serviceValue = request.find("service");
    if (serviceValue == request.end()) {
        PRVSyncLog().error("Missing service value for message: %{public}s",
                           Value(request).description());
        return;
    }
    if (!serviceValue->second.isString()) {
        PRVSyncLog().error("Allocation for serviceName failed for message: %{public}s",
                           Value(request).description());
        return;
    }
    const std::string& service = serviceValue->second.asString();
    bool serviceValid = service == kPRVServiceAll || service_attributes_for_name(service);
    bool allClients = request.find("client") == request.end();
    Client::Ref client = allClients ? nullptr : Client::initWithMessage(request, c_.clients);
    bool clientValid = allClients || (client && client->client());
    bool allowed = c_.gates.client_has_manager_entitlement(request, token);
    if (!serviceValid || !clientValid || !allowed)
        return;
    std::string clientString = allClients ? std::string(kPRVClientAll) : *client->client();
    int clientType = allClients ? 0 : client->client_type();
    if (c_.rows.reset_access_rows(service, clientString, clientType) == 0)
        reply["result"] = Value(true);
}

namespace {

enum class TestOperation { DBAbort, SyncFull, SyncStatus, SyncSet, SyncMemoryPressureCritical };

struct TestRow {
    std::string_view name;
    TestOperation operation;
};

// Matched by prefix, in this order.
constexpr std::array<TestRow, 5> kTestOperations{{
    {"TestDBAbort", TestOperation::DBAbort},
    {"SyncFull", TestOperation::SyncFull},
    {"SyncStatus", TestOperation::SyncStatus},
    {"SyncSet", TestOperation::SyncSet},
    {"SyncMemoryPressureCritical", TestOperation::SyncMemoryPressureCritical},
}};

constexpr unsigned kBogusQueryDelaySeconds = 5;

} // namespace

void PRVAccessOperations::scheduleBogusQuery() {
    PRVLog().debug("Generating bogus DB query in %u seconds...", kBogusQueryDelaySeconds);
    PRVDatabase& db = c_.db;
    // Held until the query runs, so the idle exit cannot end the daemon first.
    auto pending = platform::tube::Transaction::begin("bogus DB query");
    auto delay = std::chrono::seconds(kBogusQueryDelaySeconds);
    platform::dispatch::globalQueue()->after(delay, [&db, pending] {
        PRVLog().debug("... Generating bogus DB query");
        pending->end(); // the failure's own shutdown must not wait on it
        // Index 10 does not exist: the failed bind is fatal.
        db.db_eval(
            "SELECT NULL FROM access_overrides WHERE service = ?",
            [&db](sqlite3_stmt* s) { db.bindText(s, 10, "kPRVBogusService"); },
            [](sqlite3_stmt*) {
                PRVLog().error("Unexpected execution of SQL statement step block when generating "
                               "a database error.");
            },
            0);
    });
}

void PRVAccessOperations::handle_PRVTestInternal(const Request& request, const Token& token,
                                                 Reply& reply) {
    const std::string* operation = stringFor(request, "operation");
    if (!c_.gates.client_has_manager_entitlement(request, token))
        return;
    std::string name = operation ? *operation : std::string();
    PRVLog().debug("Handling internal test operation: %s", name);
    const TestRow* match = nullptr;
    for (const auto& row : kTestOperations) {
        if (std::string_view(name).substr(0, row.name.size()) == row.name) {
            match = &row;
            break;
        }
    }
    bool result = false;
    if (!match) {
        PRVLog().error("Unsupported internal test operation: %s", name);
    } else if (match->operation == TestOperation::DBAbort) {
        scheduleBogusQuery();
        result = true;
    } else if (match->operation != TestOperation::SyncFull && c_.sync) {
        if (match->operation == TestOperation::SyncStatus)
            c_.sync->testSyncStatus();
        else if (match->operation == TestOperation::SyncSet)
            c_.sync->testSyncSet(request);
        else
            c_.sync->testMemoryPressureCritical();
        result = true;
    }
    reply["result"] = Value(result);
}

} // namespace grantd
