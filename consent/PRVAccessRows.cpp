#include "consent/PRVAccessRows.h"

#include "consent/PRVApplicationRegistry.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVServiceTable.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace grantd {

namespace {

// The statements of one reset case: which rows are selected, what the step block ends, and
// the two deletes.
struct ResetCase {
    const char* select;
    const char* deleteAccess;
    const char* deleteTimes;
};

constexpr ResetCase kAllAll{"SELECT service, client, client_type FROM access",
                            "DELETE FROM access", "DELETE FROM access_times"};
constexpr ResetCase kAllOne{
    "SELECT service FROM access WHERE client = ? AND client_type = ?",
    "DELETE FROM access WHERE client = ? AND client_type = ?",
    "DELETE FROM access_times WHERE client = ? AND client_type = ?"};
constexpr ResetCase kOneAll{"SELECT client, client_type FROM access WHERE service = ?",
                            "DELETE FROM access WHERE service = ?",
                            "DELETE FROM access_times WHERE service = ?"};
constexpr ResetCase kOneOne{
    "SELECT NULL FROM access WHERE service = ? AND client = ? AND client_type = ?",
    "DELETE FROM access WHERE service = ? AND client = ? AND client_type = ?",
    "DELETE FROM access_times WHERE service = ? AND client = ? AND client_type = ?"};

const char* text(sqlite3_stmt* statement, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
}

} // namespace

PRVAccessRows::PRVAccessRows(PRVDatabase& db, std::shared_ptr<const PRVApplicationRegistry> apps,
                             PRVProcessControl processes)
    : db_(db), apps_(std::move(apps)), processes_(std::move(processes)) {}

int PRVAccessRows::reset_access_rows(const std::string& service, const std::string& client,
                                     int clientType) {
    const bool allServices = service == kPRVServiceAll;
    const bool allClients = client == kPRVClientAll;
    const ResetCase& statements = allServices ? (allClients ? kAllAll : kAllOne)
                                              : (allClients ? kOneAll : kOneOne);
    PRVDatabase::BindBlock bind = [&](sqlite3_stmt* s) {
        int index = 1;
        if (!allServices)
            db_.bindText(s, index++, service);
        if (!allClients) {
            db_.bindText(s, index++, client);
            db_.bindInt(s, index, clientType);
        }
    };
    PRVDatabase::StepBlock terminate = [&](sqlite3_stmt* s) {
        if (allServices && allClients)
            terminate_client_for_access_change(text(s, 0), text(s, 1), sqlite3_column_int(s, 2));
        else if (allServices)
            terminate_client_for_access_change(text(s, 0), client.c_str(), clientType);
        else if (allClients)
            terminate_client_for_access_change(service.c_str(), text(s, 0),
                                               sqlite3_column_int(s, 1));
        else
            terminate_client_for_access_change(service.c_str(), client.c_str(), clientType);
    };
    int selected = db_.db_eval(statements.select, bind, terminate, 0);
    int deleted = db_.db_transaction([&] {
        if (db_.db_eval(statements.deleteAccess, bind, nullptr, 1) != 0)
            return 1;
        return db_.db_eval(statements.deleteTimes, bind, nullptr, 1);
    });
    int result = (selected != 0 || deleted != 0) ? 1 : 0;
    if (result == 0) {
        db_.db_eval("VACUUM", nullptr, nullptr, 0);
        PRVLog().debug("VACUUM after DELETE of (%@ : %@)", service, client);
    }
    db_.notify_access_changed();
    return result;
}

void PRVAccessRows::terminate_client_for_access_change(const char* service, const char* client,
                                                       int clientType) {
    if (!service || clientType != 0 || !client)
        return;
    const auto* attributes = service_attributes_for_name(service);
    if (attributes && attributes->revocable)
        return;
    pid_t pid = processes_.processIDForDisplayIdentifier(client, *apps_);
    if (pid > 0) {
        std::string reason = std::string("Access to service ") + service + " changed.";
        if (processes_.terminateWithReason(pid, 11, 0, reason.c_str(), 0x81) != 0) {
            int error = errno;
            PRVLog().error("Unable to terminate_with_reason() %{public}s[%d]: %d (%{public}s) for "
                           "service %{public}s",
                           client, pid, error, std::strerror(error), service);
        } else {
            PRVLog().notice("Terminating %{public}s[%d] because access to the %{public}s service "
                            "changed.",
                            client, pid, service);
        }
    }
    removePlugIns(service, client);
}

void PRVAccessRows::removePlugIns(const std::string& service, const std::string& client) {
    auto proxy = apps_->applicationProxyForIdentifier(client);
    if (!proxy)
        return;
    for (const auto& plugin : proxy->addonkitPlugins) {
        std::string identifier = plugin.bundleIdentifier;
        processes_.removeExternalService(
            plugin.bundleIdentifier.c_str(), plugin.bundleVersion.c_str(),
            platform::dispatch::globalQueue(), [identifier, client, service](int errnum) {
                if (errnum == 0)
                    PRVLog().notice("Terminating plugin %{public}@ of %{public}@ because access "
                                    "to the %{public}@ service changed.",
                                    identifier, client, service);
                else if (errnum != ESRCH)
                    PRVLog().error("Unable to kill %{public}@ (%d)", identifier, errnum);
            });
    }
}

bool PRVAccessRows::shouldPrune(const char* client, int clientType) const {
    if (!client)
        return false;
    if (clientType == 1)
        return ::access(client, F_OK) != 0 && errno == ENOENT;
    if (clientType != 0)
        return false;
    auto lookup = apps_->lookUpApplication(client, true);
    if (!lookup.answered) {
        // Unknown is not uninstalled: the rows wait for a registry that answers.
        PRVLog().error("Keeping entry for %{public}s: the application registry could not be asked",
                       std::string(client));
        return false;
    }
    return !(lookup.app && lookup.app->isInstalled);
}

void PRVAccessRows::prune_client_if_uninstalled(sqlite3_stmt* statement) {
    const char* raw = text(statement, 0);
    int clientType = sqlite3_column_int(statement, 1);
    if (!shouldPrune(raw, clientType))
        return;
    std::string client = raw; // the column's text goes with the next step
    PRVLog().info("Pruning entry for %s", client);
    PRVDatabase::BindBlock bind = [&](sqlite3_stmt* s) {
        db_.bindText(s, 1, client);
        db_.bindInt(s, 2, clientType);
    };
    db_.db_eval("DELETE FROM access WHERE client = ? AND client_type = ?", bind, nullptr, 1);
    db_.db_eval("DELETE FROM access_times WHERE client = ? AND client_type = ?", bind, nullptr, 1);
    db_.notify_access_changed();
}

int PRVAccessRows::pruneUninstalledClients() {
    return db_.db_eval("SELECT DISTINCT client, client_type FROM access", nullptr,
                       [this](sqlite3_stmt* s) { prune_client_if_uninstalled(s); }, 0);
}

} // namespace grantd
