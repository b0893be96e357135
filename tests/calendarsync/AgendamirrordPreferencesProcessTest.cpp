// agendamirrord's preferences observer, the daemon started by svcmgr for the notifications it
// mirrors: on the watch a rebroadcast value reaches the calendar database; on the phone (its
// home-screen job file present) a changed preference is rebroadcast or synced, as the
// preference-sync layer records, and a time change is judged by the sync window.
#include "calendarsync/JAVDatabaseFileManager.h"
#include "calendarsync/JAVSyncWindow.h"
#include "calendarsync/JAVTinyStore.h"
#include "calendarsync/daemon/JAVPreferencesObserver.h"
#include "platform/prefs/Preferences.h"
#include "platform/prefsync/YRFManager.h"
#include "tests/calendarsync/AgendamirrordFixture.h"

#include <gtest/gtest.h>

namespace agendatest {
namespace {

using platform::Array;
constexpr const char* kDomain = JAVPreferencesObserver::kDomain;

void setPreference(const std::string& key, const platform::Value& value) {
    platform::prefs::setAppValue(key, value, kDomain);
    ASSERT_TRUE(platform::prefs::appSynchronize(kDomain));
}

// The calendar database's two shared flags, from a handle of the test's own.
struct Flags {
    bool showDeclined;
    bool inviteeDeclines;
};
Flags databaseFlags() {
    auto db = CalDatabaseCreateWithOptions(6);
    return {CalShowDeclinedEvents(db), CalAlertInviteeDeclines(db)};
}
void setDatabaseFlags(Flags flags) {
    auto db = CalDatabaseCreateWithOptions(6);
    CalSetShowDeclinedEvents(db, flags.showDeclined);
    CalSetAlertInviteeDeclines(db, flags.inviteeDeclines);
    ASSERT_FALSE(CalDatabaseSaveAndFlushCachesWithConflictPolicy(db, kCalDatabaseConflictPolicyOverwrite));
}

class AgendamirrordPreferencesProcessTest : public AgendamirrordFixture {
protected:
    void post(const std::string& name) {
        ASSERT_EQ(notify_post(name.c_str()), 0u);
        ASSERT_TRUE(logShows("Handled notification " + name, ++handled_[name]));
    }
    std::map<std::string, size_t> handled_;
};

class AgendamirrordPhonePreferencesProcessTest : public AgendamirrordPreferencesProcessTest {
protected:
    bool onPhone() const override { return true; }
    // Before the daemon reads it: the window of the last sync, starting `age` seconds ago.
    void saveWindowStartedAgo(double age) {
        const double now = JAVSyncWindow::currentAbsoluteTime();
        auto tiny =
            JAVTinyStore::initWithDatabaseManager(std::make_shared<JAVDatabaseFileManager>());
        ASSERT_TRUE(tiny);
        tiny->setDoubleValue(now - age, "windowStart");
        tiny->setDoubleValue(now - age + JAVSyncWindow::kWindowEndAfterNow, "windowEnd");
        tiny->flush();
    }
    // The one outcome of a time change with the controller running.
    std::string timeChangeOutcome() {
        startController();
        post(JAVDaemon::kSignificantTimeChange);
        const size_t synced = occurrences(log(), "SignificantTimeChange incremental sync");
        const size_t ignored = occurrences(log(), "SignificantTimeChange ignored");
        return synced + ignored != 1 ? "both or neither" : synced ? "incremental sync" : "ignored";
    }
};

TEST_F(AgendamirrordPhonePreferencesProcessTest, ATimeChangeWellPastTheSavedWindowsStartSyncs) {
    saveWindowStartedAgo(JAVSyncWindow::kStalenessAfterStart + 3600);
    EXPECT_EQ(timeChangeOutcome(), "incremental sync");
}

TEST_F(AgendamirrordPhonePreferencesProcessTest,
       ATimeChangeSoonAfterTheSavedWindowsStartIsIgnored) {
    saveWindowStartedAgo(3600);
    EXPECT_EQ(timeChangeOutcome(), "ignored");
}

TEST_F(AgendamirrordPreferencesProcessTest, OnTheWatchRebroadcastValuesReachTheDatabase) {
    setDatabaseFlags({false, true});
    setPreference(JAVPreferencesObserver::kShowDeclinedKey, true);
    // Not a boolean: read as false.
    setPreference(JAVPreferencesObserver::kInviteeDeclinesKey, "sometimes");
    post("CalEventDeclineEventPrefChangedRebroadcast");
    post("CalEventShowInviteeDeclinesPrefChangedRebroadcast");
    auto flags = databaseFlags();
    EXPECT_TRUE(flags.showDeclined);
    EXPECT_FALSE(flags.inviteeDeclines);

    // The phone's own rows and the mirrored keys are not the watch's.
    post("CalEventDeclineEventPrefChanged");
    post("overlayCalendarID");
    post(JAVDaemon::kSignificantTimeChange);
    EXPECT_TRUE(platform::prefsync::copyRecordedSyncs().empty());
    EXPECT_EQ(occurrences(log(), "SignificantTimeChange "), 0u);
    EXPECT_FALSE(platform::prefs::copyAppValue("ShowDeclinedEvents-rebroadcast", kDomain).isNull());
}

TEST_F(AgendamirrordPhonePreferencesProcessTest, OnThePhoneChangesAreRebroadcastAndMirrored) {
    setDatabaseFlags({true, false});
    post("CalEventDeclineEventPrefChanged");
    post("CalEventShowInviteeDeclinesPrefChanged");
    setPreference("overlayCalendarID", "CAL-OVERLAY");
    setPreference(kCalTimeZonePrefKey, "Europe/Zurich");
    post("overlayCalendarID");
    post("kCalTimeZonePrefChangedDistributedNotification");
    // The watch's rows are not the phone's.
    post("CalEventDeclineEventPrefChangedRebroadcast");

    platform::prefs::appSynchronize(kDomain);
    bool valid = false;
    EXPECT_TRUE(platform::prefs::getAppBooleanValue(JAVPreferencesObserver::kShowDeclinedKey, kDomain, &valid));
    EXPECT_TRUE(valid);
    EXPECT_FALSE(platform::prefs::getAppBooleanValue(JAVPreferencesObserver::kInviteeDeclinesKey, kDomain, &valid));
    EXPECT_TRUE(valid);

    const Array syncs = platform::prefsync::copyRecordedSyncs();
    struct Expected {
        const char* kind;
        Dictionary values;
    };
    const Expected expected[] = {
        {platform::prefsync::kSyncKindMirl, {{JAVPreferencesObserver::kShowDeclinedKey, true}}},
        {platform::prefsync::kSyncKindMirl, {{JAVPreferencesObserver::kInviteeDeclinesKey, false}}},
        {platform::prefsync::kSyncKindUserDefaults, {{"overlayCalendarID", "CAL-OVERLAY"}}},
        {platform::prefsync::kSyncKindUserDefaults, {{kCalTimeZonePrefKey, "Europe/Zurich"}}},
    };
    ASSERT_EQ(syncs.size(), std::size(expected)) << platform::Value(syncs).description();
    for (size_t i = 0; i < syncs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& sync = syncs[i].asDictionary();
        EXPECT_EQ(platform::getOr<std::string>(sync, "Kind", ""), expected[i].kind);
        EXPECT_EQ(platform::getOr<std::string>(sync, "Domain", ""), kDomain);
        EXPECT_EQ(platform::Value(platform::getOr<Dictionary>(sync, "Values", {})),
                  platform::Value(expected[i].values));
    }
    EXPECT_FALSE(databaseFlags().inviteeDeclines) << "the rebroadcast is not applied on the phone";

    // A time change is the sync window's on the phone, not the observer's.
    post(JAVDaemon::kSignificantTimeChange);
    EXPECT_EQ(occurrences(log(), "SignificantTimeChange ignored") +
                  occurrences(log(), "SignificantTimeChange incremental sync"),
              1u);
    EXPECT_EQ(occurrences(log(), "Calling pref observer for notification: SignificantTimeChangeNotification"), 0u);
}

} // namespace
} // namespace agendatest
