// The mutation endpoint's two operations that the daemon never calls: the switch
// "internal_disablePhoneMutator", which counts only when it is there and true, and the snooze
// of an item's alarm by its external identifier.
#include "calendarsync/JAVRPCEndpoint.h"

#include "platform/caldb/AGEvent.h"
#include "platform/caldb/CalendarItemFunctions.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/prefs/Preferences.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <algorithm>

namespace storetest {
namespace {

using JAVRPCEndpointTest = NoPairingTest;

TEST_F(JAVRPCEndpointTest, DisableMutationOnlyWhenThePreferenceIsTrue) {
    struct Case {
        const char* name;
        std::optional<platform::Value> value;
        bool disabled;
    };
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"false", platform::Value(false), false},
        {"true", platform::Value(true), true},
        {"not a boolean", platform::Value(std::string("yes please")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::prefs::setAppValue("internal_disablePhoneMutator",
                                     c.value.value_or(platform::Value()),
                                     "com.velbin.AgendakitSync");
        platform::prefs::appSynchronize("com.velbin.AgendakitSync");
        EXPECT_EQ(JAVRPCEndpoint::_disableMutation(), c.disabled);
    }
}

// The first alarm of the identifier is snoozed: the item gains one alarm that far from now.
TEST_F(JAVRPCEndpointTest, ASnoozeTakesTheFirstAlarmWithItsIdentifier) {
    auto clock = platform::Clock::installManual();
    constexpr double kNow = 1000000, kStart = kNow + 3600; // seconds since 2001
    clock->setWallNow(std::chrono::system_clock::from_time_t(978307200 + time_t(kNow)));
    auto db = CalDatabaseCreateWithOptions(6);
    ASSERT_TRUE(db);
    auto event = CalDatabaseCreateEvent(db);
    CalEventSetStartDate(event, kStart);
    CalEventSetEndDate(event, kStart + 1800);
    for (auto [id, offset] :
         {std::pair{"al-1", -600.0}, std::pair{"al-2", -300.0}, std::pair{"al-2", -60.0}}) {
        auto alarm = CalDatabaseCreateAlarm(db);
        CalAlarmSetExternalID(alarm, std::string(id));
        CalAlarmSetTriggerOffset(alarm, offset);
        CalCalendarItemAddAlarm(event, alarm);
    }
    auto item = AGEvent::initWithPersistentObject(event, std::nullopt);
    ASSERT_TRUE(item);
    auto offsets = [&] {
        std::vector<double> out;
        for (const auto& alarm : item->alarms())
            out.push_back(CalAlarmCopyTriggerOffset(alarm).value_or(0));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_FALSE(JAVRPCEndpoint::_calendarItem(item, "al-9", 300));
    EXPECT_EQ(offsets(), (std::vector<double>{-600, -300, -60}));
    EXPECT_TRUE(JAVRPCEndpoint::_calendarItem(item, "al-2", 300));
    EXPECT_EQ(offsets(), (std::vector<double>{-3300, -600, -300, -60}));
}

} // namespace
} // namespace storetest
