/*
 * Reacts to the service manager's activity and event streams and runs the shutdown. The clean-up
 * activity and the uninstall event both end in the same pruning of uninstalled clients, while the
 * applications-updated event is only logged.
 */
#include "consent/PRVLifecycle.h"

#include "consent/PRVAccessRows.h"
#include "consent/PRVDSyncControllerInterface.h"
#include "consent/PRVDatabase.h"
#include "consent/PRVLog.h"
#include "platform/svcmgr/Activity.h"
#include "platform/svcmgr/EventStream.h"

namespace grantd {

// A missing or non-string name becomes an empty string, which equals neither event name, so such
// an event is ignored.
static std::string eventName(const platform::Dictionary& event) {
    auto it = event.find(platform::svcmgr::kEventNameKey);
    return it != event.end() && it->second.isString() ? it->second.asString() : std::string();
}

PRVLifecycle::PRVLifecycle(PRVDatabase& db, PRVAccessRows& rows, PRVDSyncControllerInterface* sync,
                           std::function<void()> exitWhenClean)
    : db_(db), rows_(rows), sync_(sync), exitWhenClean_(std::move(exitWhenClean)) {}

void PRVLifecycle::handle_cleanup_activity(int64_t state) {
    if (state != int64_t(platform::svcmgr::ActivityState::Run))
        return;
    rows_.pruneUninstalledClients();
}

void PRVLifecycle::handle_distributed_event(const platform::Dictionary& event) {
    if (eventName(event) != kPRVApplicationUninstalledEvent)
        return;
    PRVLog().notice("Handling Application Uninstalled event; pruning database.");
    rows_.pruneUninstalledClients();
}

void PRVLifecycle::handle_named_event(const platform::Dictionary& event) {
    if (eventName(event) != kPRVApplicationsUpdatedEvent)
        return;
    PRVLog().notice("Notification event: Dialkit applications updated.");
}

void PRVLifecycle::shutdown_when_clean() {
    PRVLog().notice("shutting down grantd...");
    // Sync is told first, while the database is still open; the pointer is null when no sync
    // controller was given. The exit callback comes last and must be set, since calling an empty
    // std::function throws.
    if (sync_)
        sync_->willShutdown();
    db_.close();
    PRVLog().notice("...exiting when clean.");
    exitWhenClean_();
}

} // namespace grantd
