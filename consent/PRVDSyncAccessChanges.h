#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/extensionhost/GJHost.h"
#include "platform/kz/KZChange.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// What the phone's changes do to the consent database on the watch: its updates and
// overrides, the reset of every synced row a reset sync asks for, and the stored sync version.
// Called on the sync controller's queue; every statement goes to the database queue.
namespace grantd {

class PRVAccessRows;
class PRVDatabase;
class PRVDSyncOverrideAccessAction;
class PRVDSyncUpdateAccessAction;

class PRVDSyncAccessChanges {
public:
    // Tells the phone to reset one pair too, after a conflict (an update of status 1, a deletion).
    using ResetEcho =
        std::function<void(const std::string& service, const std::string& client, int clientType)>;
    // The platform's plug-in discovery (attributes, flags, the handler to call once).
    using Discovery = std::function<void(const platform::Dictionary& attributes, uint32_t flags,
                                         platform::extensionhost::GJHost::FoundHandler found)>;
    static constexpr platform::Clock::Duration kDiscoveryWait = std::chrono::seconds(30);

    PRVDSyncAccessChanges(PRVDatabase& db, PRVAccessRows& rows, Discovery discovery,
                          ResetEcho echo);

    // One received change: an update (terminating a changed client only with `killClient`) or
    // an override (by the update type). False, and nothing done, for any other object; false
    // too when the update's decision could not be written, so it is not taken as applied.
    bool updateDatabase(const platform::kz::KZChange& change, uint64_t updateType, bool killClient);

    // False only when a decision to store could not be written.
    bool grantd_sync_do_update_from_RequestAccessAction(const PRVDSyncUpdateAccessAction& action,
                                                        bool killClient);
    int sync_reset_access_for_action(const PRVDSyncUpdateAccessAction& action);
    void
    grantd_slave_sync_update_from_OverrideAccessAction(const PRVDSyncOverrideAccessAction& action,
                                                       uint64_t updateType);
    void grantd_slave_sync_delete_all_synced_state();

    int64_t grantd_sync_get_version();
    void grantd_sync_set_version(int64_t version);

private:
    struct StoredAccess {
        bool found = false;
        bool allowed = false;
    };
    StoredAccess storedAccess(const std::string& service, const std::string& client,
                              int clientType);
    bool writeDecision(const std::string& service, const std::string& client, int clientType,
                       bool allowed, bool killClient);
    std::vector<std::string> installedDialkitApps();
    std::vector<std::string> storedBundleClients();

    PRVDatabase& db_;
    PRVAccessRows& rows_;
    Discovery discovery_;
    ResetEcho echo_;
    std::once_flag versionRead_;
    int64_t version_ = 0;
};

} // namespace grantd
