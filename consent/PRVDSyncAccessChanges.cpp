/*
 * Applies changes received from the phone to the access and access_overrides tables, and keeps the
 * sync version in the admin table. updateDatabase picks a routine by the dynamic type of the
 * change; an update then ends in a stored decision, a reset or nothing, depending on its status
 * and on the row already there. Updates that cannot be used are logged and answered with true,
 * because false is kept for changes that should not count as applied. The bulk deletion matches
 * stored clients against discovered apps and can block for as long as kDiscoveryWait. Database
 * blocks capture locals by reference, so they rely on db_eval having run them before it returns.
 */
#include "consent/PRVDSyncAccessChanges.h"

#include "consent/PRVAccessRows.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "consent/PRVServiceTable.h"
#include "consent/sync/PRVDSyncOverrideAccessAction.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/dispatch/Semaphore.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>

namespace grantd {

namespace extensionhost = platform::extensionhost;

static constexpr const char* kOverridesToDelete[] = {"kPRVServiceMotion"};
static constexpr const char* kDialkitExtensionPoint = "com.velbin.dialkit";
static constexpr const char* kDialkitAppBundleIdentifierKey = "DQAppBundleIdentifier";

// The database and the rows object are held by reference and must outlive this object. An empty
// echo is skipped, but discovery is called without a test and must be callable.
PRVDSyncAccessChanges::PRVDSyncAccessChanges(PRVDatabase& db, PRVAccessRows& rows,
                                             Discovery discovery, ResetEcho echo)
    : db_(db), rows_(rows), discovery_(std::move(discovery)), echo_(std::move(echo)) {}

// The phone names services freely; only the table's (and, for a reset, every service) apply.
static bool knownService(const std::string& service, bool reset) {
    if (service_attributes_for_name(service))
        return true;
    // This name passes for a reset only. With an allow or deny it is refused, as that would store
    // a row for a service the table does not list.
    if (reset && service == kPRVServiceAll)
        return true;
    PRVSyncLog().error("Ignoring a sync change for an unknown service: %{public}@", service);
    return false;
}

// An override yields true whatever becomes of it. False comes from an update whose decision was
// not written, or from a change of neither type.
bool PRVDSyncAccessChanges::updateDatabase(const platform::kz::KZChange& change,
                                           uint64_t updateType, bool killClient) {
    if (auto* update = dynamic_cast<const PRVDSyncUpdateAccessAction*>(&change))
        return grantd_sync_do_update_from_RequestAccessAction(*update, killClient);
    if (auto* override = dynamic_cast<const PRVDSyncOverrideAccessAction*>(&change)) {
        grantd_slave_sync_update_from_OverrideAccessAction(*override, updateType);
        return true;
    }
    return false;
}

static const char* allowedName(bool allowed) {
    return allowed ? "Allowed" : "Denied";
}

bool PRVDSyncAccessChanges::grantd_sync_do_update_from_RequestAccessAction(
    const PRVDSyncUpdateAccessAction& action, bool killClient) {
    // Only type 0, a client named by its bundle identifier, is accepted from the phone.
    if (action.clientType() != 0) {
        PRVSyncLog().error("%{public}s an invalid client type: %d",
                           "grantd_sync_do_update_from_RequestAccessAction", action.clientType());
        return true;
    }
    const auto& client = action.clientIdentifierForCurrentPlatform();
    if (!client) {
        PRVSyncLog().error("Unable to process sync update from request action because the client "
                           "identifier is nil: %{public}@",
                           action.description());
        return true;
    }
    const uint32_t status = action.updateAccessActionStatus();
    const std::string& service = action.serviceIdentifier();
    // The status is read before this check because it decides whether the name for every service
    // is acceptable.
    if (!knownService(service, status == uint32_t(PRVDSyncUpdateStatus::Reset)))
        return true;
    switch (PRVDSyncUpdateStatus(status)) {
    case PRVDSyncUpdateStatus::Reset:
        sync_reset_access_for_action(action);
        return true;
    case PRVDSyncUpdateStatus::Error:
        return true;
    case PRVDSyncUpdateStatus::Allow:
    case PRVDSyncUpdateStatus::Deny: {
        const bool allow = status == uint32_t(PRVDSyncUpdateStatus::Allow);
        // The stored row decides what an allow or deny does: no row means the decision is written,
        // an equal one means nothing happens, and an opposite one means neither side wins. With a
        // stored 1 and an incoming Deny, allow is false, the two differ, and the pair is reset
        // here and on the phone instead of being set to denied.
        const StoredAccess stored = storedAccess(service, *client, action.clientType());
        PRVSyncLog().info("Handling sync update access action: %{public}s access value: %{public}s "
                          "for (%{public}@, %{public}@): existing value: %{public}s",
                          stored.found ? "replacing" : "inserting new", allowedName(allow), service,
                          *client, stored.found ? allowedName(stored.allowed) : "None");
        if (!stored.found)
            return writeDecision(service, *client, action.clientType(), allow, killClient);
        if (stored.allowed != allow) {
            PRVSyncLog().info("Forcing reset because existing access status conflicts with "
                              "incomming status; resetting us and our peer.");
            sync_reset_access_for_action(action);
            // Only a conflict is echoed. A reset sent by the phone takes the Reset case and is not
            // sent back, so the two devices do not keep answering each other's resets.
            if (echo_)
                echo_(service, *client, action.clientType());
            return true;
        }
        PRVSyncLog().debug("%s: incomming access state matches local state.",
                           "grantd_sync_do_update_from_RequestAccessAction");
        return true;
    }
    // These statuses replace the row without looking at what is stored, so they cannot conflict.
    // Only MasterSetAllow allows; any other value that gets here is stored as a denial.
    default: {
        const bool allow = status == uint32_t(PRVDSyncUpdateStatus::MasterSetAllow);
        PRVSyncLog().debug("setting access value to %s due to PRVDSyncMasterSetAccessAction",
                           allowedName(allow));
        return writeDecision(service, *client, action.clientType(), allow, killClient);
    }
    }
}

// A missing row and a stored denial both leave allowed false, so callers have to look at found
// first.
PRVDSyncAccessChanges::StoredAccess PRVDSyncAccessChanges::storedAccess(const std::string& service,
                                                                        const std::string& client,
                                                                        int clientType) {
    StoredAccess stored;
    // A failed read counts as no row.
    db_.db_eval(
        "SELECT allowed FROM access WHERE service = ? AND client = ? AND client_type = ?",
        [&](sqlite3_stmt* s) {
            db_.bindText(s, 1, service);
            db_.bindText(s, 2, client);
            db_.bindInt(s, 3, clientType);
        },
        [&](sqlite3_stmt* s) {
            stored.found = true;
            stored.allowed = sqlite3_column_int(s, 0) != 0;
        },
        0);
    return stored;
}

bool PRVDSyncAccessChanges::writeDecision(const std::string& service, const std::string& client,
                                          int clientType, bool allowed, bool killClient) {
    // The statement names no columns, so its five bound values and two NULLs must match the access
    // table in number and order. A column added to the table makes this insert fail until the list
    // is extended.
    int result = db_.db_eval(
        "INSERT OR REPLACE INTO access VALUES (?, ?, ?, ?, ?, NULL, NULL)",
        [&](sqlite3_stmt* s) {
            db_.bindText(s, 1, service);
            db_.bindText(s, 2, client);
            db_.bindInt(s, 3, clientType);
            db_.bindInt(s, 4, allowed ? 1 : 0);
            db_.bindInt(s, 5, 1);
            // A running app ends before the new decision is stepped in.
            if (killClient)
                rows_.terminate_client_for_access_change(service.c_str(), client.c_str(),
                                                         clientType);
        },
        nullptr, 0);
    // Clients that cache decisions learn of the phone's as of any other.
    if (result == 0)
        db_.notify_access_changed();
    else
        PRVSyncLog().error("the phone's decision for (%{public}@, %{public}@) was not stored",
                           service, client);
    return result == 0;
}

int PRVDSyncAccessChanges::sync_reset_access_for_action(const PRVDSyncUpdateAccessAction& action) {
    PRVSyncLog().debug("Handling sync change for Reset Access: %@", action.description());
    const auto& client = action.clientIdentifierForCurrentPlatform();
    // A missing client counts as failure 1 and touches no rows; it is not widened to every client.
    int result =
        client ? rows_.reset_access_rows(action.serviceIdentifier(), *client, action.clientType())
               : 1;
    if (result != 0)
        PRVSyncLog().error("Failed: Reset Access: %@", action.description());
    return result;
}

void PRVDSyncAccessChanges::grantd_slave_sync_update_from_OverrideAccessAction(
    const PRVDSyncOverrideAccessAction& action, uint64_t updateType) {
    if (!knownService(action.serviceIdentifier(), false))
        return;
    // Update types 0 and 1 both set the override and any other value removes it: 1 gives true, 2
    // gives false.
    const bool set = updateType == 0 || updateType == 1;
    PRVSyncLog().debug("%s: service: %@, override: %@",
                       "grantd_slave_sync_update_from_OverrideAccessAction",
                       action.serviceIdentifier(), std::string(set ? "Yes" : "Delete from table"));
    db_.set_service_override(action.serviceIdentifier().c_str(), set);
}

// The paired-device apps installed on the watch. A discovery that fails, or does not answer in
// time, finds none, so no client row is deleted for it.
std::vector<std::string> PRVDSyncAccessChanges::installedDialkitApps() {
    // Shared with the handler on the heap because the handler may outlast this call. After a
    // timeout a late answer still locks the mutex and signals the semaphore, which would be gone
    // if they lived on the stack.
    struct Found {
        std::mutex mutex;
        std::vector<std::string> apps;
        bool failed = false;
        platform::dispatch::Semaphore done;
    };
    auto found = std::make_shared<Found>();
    const char* routine = "grantd_slave_sync_delete_all_synced_state_block_invoke";
    // The wait below turns this callback into a blocking call, so the answer must arrive on
    // another thread. If it needed the calling queue, the wait would run its full 30 seconds and
    // find nothing.
    discovery_(
        platform::Dictionary{{extensionhost::kGJExtensionPointNameKey, kDialkitExtensionPoint}}, 0,
        [found, routine](const std::vector<std::shared_ptr<extensionhost::GJPlugIn>>& plugIns,
                         const platform::Error* error) {
            {
                std::lock_guard lock(found->mutex);
                if (error) {
                    PRVSyncLog().error("%{public}s: Discovery of plugins fails: %{public}@",
                                       routine, error->localizedDescription());
                    found->failed = true;
                } else {
                    for (const auto& plugIn : plugIns) {
                        const auto* id = platform::get<std::string>(plugIn->attributes(),
                                                                    kDialkitAppBundleIdentifierKey);
                        if (!id)
                            continue;
                        found->apps.push_back(*id);
                        PRVSyncLog().debug("%s: Found installed Dialkit App (with plugins): %@",
                                           routine, *id);
                    }
                }
            }
            // Signalled after a failure as well, or the caller would sit out the full wait. The
            // lock is already released, so the woken caller can take it at once.
            found->done.signal();
        });
    if (!found->done.wait(kDiscoveryWait)) {
        PRVSyncLog().error("%{public}s: Discovery of plugins fails: %{public}@", routine,
                           std::string("no answer in time"));
        std::lock_guard lock(found->mutex);
        found->failed = true;
        found->apps.clear();
        return {};
    }
    std::lock_guard lock(found->mutex);
    return found->failed ? std::vector<std::string>{} : found->apps;
}

// Gives one entry per access row, not per client: an app with rows for three services comes back
// three times. Rows of other client types are logged and left out.
std::vector<std::string> PRVDSyncAccessChanges::storedBundleClients() {
    const char* routine = "grantd_slave_sync_delete_all_synced_state";
    std::vector<std::string> clients;
    db_.db_eval(
        "SELECT client, client_type FROM access", nullptr,
        [&](sqlite3_stmt* s) {
            const auto* raw = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const int type = sqlite3_column_int(s, 1);
            // SQLite's text pointer does not survive the next step, so the text is copied. A NULL
            // becomes an empty string for the log only, since the branch for a null pointer keeps
            // it out of the list.
            const std::string client = raw ? raw : "";
            if (type == 1) {
                PRVSyncLog().error("%{public}s: unsupported CLIENT_TYPE_EXECUTABLE_PATH for "
                                   "client: %{public}s",
                                   routine, client);
            } else if (type != 0) {
                PRVSyncLog().error("%{public}s: unsupported client type %d for client: "
                                   "%{public}s",
                                   routine, type, client);
            } else if (!raw) {
                PRVSyncLog().error("%{public}s: failed to allocate JXString for client: %s",
                                   routine, client);
            } else {
                PRVSyncLog().debug("%s: current client: %@", routine, client);
                clients.push_back(client);
            }
        },
        0);
    return clients;
}

// The overrides go first, whatever discovery finds. Client rows go only for apps that are both
// stored and reported as installed: with A and B stored and B and C installed, only B is deleted.
void PRVDSyncAccessChanges::grantd_slave_sync_delete_all_synced_state() {
    const char* routine = "grantd_slave_sync_delete_all_synced_state";
    for (const char* service : kOverridesToDelete) {
        PRVSyncLog().debug("%s: deleting %@ from access_overrides.", routine, std::string(service));
        db_.db_eval(
            "DELETE FROM access_overrides WHERE service = ?",
            [&](sqlite3_stmt* s) { db_.bindText(s, 1, service); }, nullptr, 0);
    }
    const auto apps = installedDialkitApps();
    const std::set<std::string> installed(apps.begin(), apps.end());
    // Read in full before the deletes start, so no row is removed from access while this SELECT is
    // still stepping over it. The set below then folds repeated clients into one transaction each.
    const auto stored = storedBundleClients();
    const std::set<std::string> clients(stored.begin(), stored.end());
    for (const auto& client : clients) {
        if (!installed.count(client))
            continue;
        PRVSyncLog().debug("%s: deleting state for client: %@", routine, client);
        // Both deletes use this block, so both must keep the client as the first placeholder and
        // its type as the second. The 0 leaves rows of other client types alone, even under the
        // same name.
        PRVDatabase::BindBlock bind = [&](sqlite3_stmt* s) {
            db_.bindText(s, 1, client);
            db_.bindInt(s, 2, 0);
        };
        // If the first delete fails, the block returns 1 and the second is not tried. Each client
        // has its own transaction, and a failure does not end the loop over the others.
        db_.db_transaction([&] {
            if (db_.db_eval("DELETE FROM access WHERE client = ? AND client_type = ?", bind,
                            nullptr, 1) != 0)
                return 1;
            return db_.db_eval("DELETE FROM access_times WHERE client = ? AND client_type = ?",
                               bind, nullptr, 1);
        });
    }
    // The override and the rows went without a client asking: tell those that cache.
    db_.notify_access_changed();
}

// Reads the stored version once per object and answers from memory afterwards. Without a stored
// row the version is 0. A failed read leaves 0 as well and is not repeated, because the block
// returns normally and call_once then counts it as done.
int64_t PRVDSyncAccessChanges::grantd_sync_get_version() {
    std::call_once(versionRead_, [this] {
        int64_t value = version_;
        int result = db_.db_eval(
            "SELECT value FROM admin WHERE key = 'sync_version'", nullptr,
            [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); }, 0);
        if (result != 0) {
            PRVSyncLog().error("%{public}s: database access error when getting sync_version: %d",
                               "grantd_sync_get_version_block_invoke", result);
            return;
        }
        version_ = value;
    });
    return version_;
}

void PRVDSyncAccessChanges::grantd_sync_set_version(int64_t version) {
    // Makes sure the stored version has been loaded; otherwise the comparison below could be made
    // against the initial 0.
    const int64_t cached = grantd_sync_get_version();
    PRVSyncLog().error("Changing sync version from %d to %d", int(cached), int(version));
    if (version == cached)
        return;
    int result = db_.db_eval(
        "INSERT OR REPLACE INTO admin VALUES ('sync_version', ?)",
        [&](sqlite3_stmt* s) { db_.bindInt64(s, 1, version); }, nullptr, 0);
    if (result != 0) {
        PRVSyncLog().error("%{public}s: database access error when setting sync_version: %d",
                           "grantd_sync_set_version", result);
        return;
    }
    // The cached value moves only after the write has succeeded. If it is 4 and storing 5 fails,
    // it stays 4, so another call with 5 is not taken for unchanged and writes again.
    version_ = version;
}

} // namespace grantd
