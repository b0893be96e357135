/*
 * Carries calendar preferences in one direction, with the device deciding the role. On the phone,
 * two booleans are read from the calendar database, written under rebroadcast keys in the shared
 * domain and sent on; on the watch the same keys are read back and saved to its database. Other
 * preferences skip the database and are synced as plain domain keys.
 */
#include "calendarsync/daemon/JAVPreferencesObserver.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVIsRunningOnWatch.h"

namespace {

// Maps a notification's name to the preference keys it sends. Two names are themselves the key,
// while the time zone notification brings four keys along.
std::map<std::string, std::set<std::string>> directMirrorKeys() {
    return {{"LastDeselectedCalendarSyncHashes", {"LastDeselectedCalendarSyncHashes"}},
            {"kCalTimeZonePrefChangedDistributedNotification",
             {kCalTimeZonePrefAutoKey, kCalTimeZonePrefKey, kCalTimeZonePrefChosenKey,
              "TimeZoneCityArray"}},
            {"overlayCalendarID", {"overlayCalendarID"}}};
}

} // namespace

JAVPreferencesObserver::JAVPreferencesObserver()
    : domainAccessor_(platform::prefsync::YRFDomainAccessor::initWithDomain(kDomain)),
      keysToDirectMirrorCompanionToWristel_(directMirrorKeys()) {}

// Returns whether the name was acted on. The watch answers only to the rebroadcast names and
// returns before the sending code, so a value applied there is not sent back through here.
bool JAVPreferencesObserver::handleBriscoNotificationOfName(const std::string& name) {
    if (JAVIsRunningOnWatch()) {
        if (name == "CalEventDeclineEventPrefChangedRebroadcast") {
            applyRebroadcastShowDeclinedEvents();
            return true;
        }
        if (name == "CalEventShowInviteeDeclinesPrefChangedRebroadcast") {
            applyRebroadcastAlertInviteeDeclines();
            return true;
        }
        return false;
    }
    if (name == "CalEventDeclineEventPrefChanged") {
        rebroadcastShowDeclinedChangeNotification();
        return true;
    }
    if (name == "CalEventShowInviteeDeclinesPrefChanged") {
        rebroadcastAlertInviteeDeclinesChangeNotification();
        return true;
    }
    auto mirrored = keysToDirectMirrorCompanionToWristel_.find(name);
    if (mirrored == keysToDirectMirrorCompanionToWristel_.end())
        return false;
    yrfManager_.synchronizeUserDefaultsDomain(kDomain, mirrored->second);
    return true;
}

// Sends both booleans whether or not they changed. The directly mirrored keys are not included;
// they go out on their own notifications.
void JAVPreferencesObserver::rebroadcastAllObservedNotifications() {
    rebroadcastShowDeclinedChangeNotification();
    rebroadcastAlertInviteeDeclinesChangeNotification();
}

void JAVPreferencesObserver::rebroadcastShowDeclinedChangeNotification() {
    _broadcastBool(CalShowDeclinedEvents(database()), kShowDeclinedKey);
}

void JAVPreferencesObserver::rebroadcastAlertInviteeDeclinesChangeNotification() {
    _broadcastBool(CalAlertInviteeDeclines(database()), kInviteeDeclinesKey);
}

void JAVPreferencesObserver::applyRebroadcastShowDeclinedEvents() {
    // One handle is kept for both the change and the save, since database() opens a new one at
    // each call.
    auto db = database();
    CalSetShowDeclinedEvents(db, showDeclinedEvents());
    save(db);
}

void JAVPreferencesObserver::applyRebroadcastAlertInviteeDeclines() {
    auto db = database();
    CalSetAlertInviteeDeclines(db, alertInviteeDeclines());
    save(db);
}

bool JAVPreferencesObserver::showDeclinedEvents() {
    return readRebroadcast(kShowDeclinedKey);
}

bool JAVPreferencesObserver::alertInviteeDeclines() {
    return readRebroadcast(kInviteeDeclinesKey);
}

// Synchronizes first, to read the domain's current value. A missing or invalid value reads as
// false, and the apply methods then save that false.
bool JAVPreferencesObserver::readRebroadcast(const std::string& key) {
    domainAccessor_.synchronize();
    bool valid = false;
    bool value = domainAccessor_.boolForKey(key, &valid);
    return valid && value;
}

// The value is stored and synchronized before the manager is asked to send the key, so that the
// transfer does not pick up the previous one.
void JAVPreferencesObserver::_broadcastBool(bool value, const std::string& key) {
    domainAccessor_.setBool(value, key);
    domainAccessor_.synchronize();
    yrfManager_.synchronizeMirlDomain(kDomain, {key});
}

// A handle of its own each time, so a value another process saved is what is read.
CalDatabaseRef JAVPreferencesObserver::database() {
    return CalDatabaseCreateWithOptions(kCalDatabaseOptionCreate | kCalDatabaseOptionWrite);
}

// Does nothing without a handle. Conflicts are settled by overwriting, and a failure is logged,
// not returned, so callers go on as usual.
void JAVPreferencesObserver::save(const CalDatabaseRef& db) {
    if (!db)
        return;
    if (auto error = CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite))
        JAVDaemonLog().error("Cannot save the calendar preferences: %{public}@", error->description());
}
