/*
 * Carries application states between processes through the notification hub. A setter stores the
 * state under the bundle's notification name and then posts it; each monitor holds one
 * registration per interesting bundle and turns a post into a change dictionary for its handler.
 * Shared holds the handler, the queue and the tokens, and the registrations refer to it weakly.
 * Its mutex guards the handler and the tokens and is released before the handler or the hub is
 * called.
 */
#include "platform/appstate/TRXApplicationStateMonitor.h"

#include "platform/dispatch/Queue.h"
#include "platform/log/SystemLog.h"
#include "platform/notify/Notify.h"
#include "platform/usagehistory/UsageHistoryStore.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <syslog.h>

namespace platform::appstate {

namespace {

constexpr const char* kNamePrefix = "com.velbin.appstate.";
constexpr const char* kStateKey = "state";

// Setter, reader and registration all build the name here, so they meet on the same one: "a.b"
// gives "com.velbin.appstate.a.b".
std::string notificationName(const std::string& bundleID) {
    return kNamePrefix + bundleID;
}

} // namespace

struct TRXApplicationStateMonitor::Shared {
    std::shared_ptr<dispatch::Queue> queue = dispatch::Queue::serial("com.velbin.appstate.monitor");
    std::mutex mutex;
    Handler handler;
    std::map<std::string, int> tokens; // bundle id → registration

    // Turns one post into a change; a post without a state in its user info is ignored.
    void deliver(const std::string& bundleID, const Dictionary& userInfo) {
        auto state = get<uint64_t>(userInfo, kStateKey);
        if (!state)
            return;
        // The handler is copied under the lock and called without it, so it may call setHandler or
        // updateInterestedBundleIDs without deadlock.
        Handler current;
        {
            std::lock_guard lock(mutex);
            current = handler;
        }
        if (current)
            current(Dictionary{{TRXApplicationStateDisplayIDKey, bundleID},
                               {TRXApplicationStateKey, *state}});
    }
};

TRXApplicationStateMonitor::TRXApplicationStateMonitor() : shared_(std::make_shared<Shared>()) {}

TRXApplicationStateMonitor::~TRXApplicationStateMonitor() {
    // An empty list cancels each registration held.
    updateInterestedBundleIDs({});
}

void TRXApplicationStateMonitor::setHandler(Handler handler) {
    std::lock_guard lock(shared_->mutex);
    shared_->handler = std::move(handler);
}

void TRXApplicationStateMonitor::updateInterestedBundleIDs(
    const std::vector<std::string>& bundleIDs) {
    // The set drops duplicates, so a bundle named twice gets one registration. With tokens for a
    // and b and the list b, c, c, a is cancelled, c is added, and b keeps its registration and so
    // has no gap in its reports.
    std::set<std::string> wanted(bundleIDs.begin(), bundleIDs.end());
    std::vector<int> cancelled;
    std::vector<std::string> added;
    {
        std::lock_guard lock(shared_->mutex);
        for (auto it = shared_->tokens.begin(); it != shared_->tokens.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            cancelled.push_back(it->second);
            // erase returns the next iterator; the erased one can no longer be advanced.
            it = shared_->tokens.erase(it);
        }
        for (const auto& id : wanted) {
            if (!shared_->tokens.count(id))
                added.push_back(id);
        }
    }
    for (int token : cancelled)
        notify_cancel(token);
    // A strong reference in the handlers would let the registrations keep Shared alive after the
    // monitor is gone.
    std::weak_ptr<Shared> weak = shared_;
    for (const auto& id : added) {
        int token = -1;
        auto handler = [weak, id](const std::string&, const Dictionary& userInfo) {
            if (auto shared = weak.lock())
                shared->deliver(id, userInfo);
        };
        // A bundle whose registration fails gets no token, so a later update that names it tries
        // again.
        if (notify::registerWithUserInfo(notificationName(id), shared_->queue, handler, &token) !=
            NOTIFY_STATUS_OK)
            continue;
        std::lock_guard lock(shared_->mutex);
        shared_->tokens[id] = token;
    }
}

uint64_t
TRXApplicationStateMonitor::applicationStateForApplication(const std::string& bundleID) const {
    uint64_t state = TRXApplicationStateUnknown;
    // A failed read gives the same answer as a state that was never set.
    if (notify::getState(notificationName(bundleID), &state) != NOTIFY_STATUS_OK)
        return TRXApplicationStateUnknown;
    return state;
}

Status TRXApplicationStateMonitor::setApplicationStateForTesting(const std::string& bundleID,
                                                                 uint64_t state) {
    auto name = notificationName(bundleID);
    // A use of the app, for the usage history; a lost record does not hold up the change.
    if (state == TRXApplicationStateForegroundRunning &&
        !usagehistory::UsageHistoryStore::recordUse(
            bundleID, Date::fromSystemClock(std::chrono::system_clock::now())))
        log::syslogLine(LOG_ERR, "application state: the use of " + bundleID + " is not recorded");
    // Stored before it is posted, so a handler that asks for the current state on a change does
    // not read the one before it.
    if (notify::setState(name, state) != NOTIFY_STATUS_OK)
        return Error::withDescription("TRXApplicationStateErrorDomain", 1,
                                      "The state could not be set.");
    // When only the post fails, the new state stays stored and readers see it, though the caller
    // gets an error.
    if (notify::postWithUserInfo(name, Dictionary{{kStateKey, state}}) != NOTIFY_STATUS_OK)
        return Error::withDescription("TRXApplicationStateErrorDomain", 2,
                                      "The change could not be posted.");
    return {};
}

} // namespace platform::appstate
