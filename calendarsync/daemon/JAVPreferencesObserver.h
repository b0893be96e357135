#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/prefsync/YRFDomainAccessor.h"
#include "platform/prefsync/YRFManager.h"

#include <map>
#include <set>
#include <string>

// Mirrors a few of the calendar app's preferences between the phone and the watch: on the
// phone a changed preference is rebroadcast or synced to the watch; on the watch a
// rebroadcast value is applied to the calendar database.
class JAVPreferencesObserver {
public:
    static constexpr const char* kDomain = "com.velbin.agendaapp";
    static constexpr const char* kShowDeclinedKey = "ShowDeclinedEvents-rebroadcast";
    static constexpr const char* kInviteeDeclinesKey = "InviteeDeclineAlerts-rebroadcast";

    JAVPreferencesObserver();

    bool handleBriscoNotificationOfName(const std::string& name);
    void rebroadcastAllObservedNotifications();
    void rebroadcastShowDeclinedChangeNotification();
    void rebroadcastAlertInviteeDeclinesChangeNotification();
    void applyRebroadcastShowDeclinedEvents();
    void applyRebroadcastAlertInviteeDeclines();
    bool showDeclinedEvents();
    bool alertInviteeDeclines();

    const std::map<std::string, std::set<std::string>>& keysToDirectMirrorCompanionToWristel() const {
        return keysToDirectMirrorCompanionToWristel_;
    }

private:
    void _broadcastBool(bool value, const std::string& key);
    bool readRebroadcast(const std::string& key);
    static CalDatabaseRef database();
    static void save(const CalDatabaseRef& db);

    platform::prefsync::YRFManager yrfManager_;
    platform::prefsync::YRFDomainAccessor domainAccessor_;
    const std::map<std::string, std::set<std::string>> keysToDirectMirrorCompanionToWristel_;
};
