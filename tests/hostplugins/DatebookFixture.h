#pragma once

#include "platform/caldb/CalendarDatabase.h"
#include "platform/foundation/Value.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/Device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace hostpluginstest {

// The accounts host with the calendar owner bundle on a device whose calendar file is made
// here. The accounts:
//   "cloud" (the cloud account), "exchange", "hotmail", "gmail", "caldav" (each syncing both
//   data classes); "yahoo" (its type syncs reminders only) with its subscribed-calendar child
//   "yahoo-sub"; "fb" (Facebook, syncing nothing itself) with its CalDAV child "fb-caldav";
//   "sub" and "holiday" (read-only); "other" (a type the owner does not know).
// None is enabled for a data class unless a test enables it.
class DatebookFixture : public ::testing::Test {
protected:
    void SetUp() override;

    static platform::Dictionary accountsFile();

    pluginhosttest::ControlReply call(const std::string& selector, const platform::Array& args,
                                      size_t replyValues = 1);
    // The choices offered as the host reads them back (tubectl's "(null)" for none).
    platform::Value offered(const std::string& change, const std::string& account,
                            const std::string& dataclass);
    bool perform(int type, const std::string& account, const platform::Array& children,
                 const std::string& dataclass, bool destructive = false);
    void setEnabled(const std::string& account, const std::string& dataclass, bool enabled);

    // A fresh handle on the file, as another client of the database reads it.
    static CalDatabaseRef open();
    static void save(const CalDatabaseRef& db);
    // A calendar of the store with `events` events and `tasks` tasks, titled; `type` 0 for
    // both kinds.
    static CalCalendarRef addCalendar(const CalDatabaseRef& db, const CalStoreRef& store,
                                      const std::string& title, int type, int events, int tasks);
    static CalStoreRef store(const CalDatabaseRef& db, const std::string& externalID);
    static int64_t count(const CalStoreRef& store, int type);
    static std::vector<std::string> titles(const CalStoreRef& store);

    testsupport::Device device_;
};

// tubectl shows a null reply value as this string.
inline const platform::Value kNone("(null)");

platform::Dictionary action(int64_t type, bool destructive = false);

} // namespace hostpluginstest
