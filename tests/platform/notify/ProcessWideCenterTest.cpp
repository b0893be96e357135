// The process-wide centre over the notification facility, inside one process (no hub).
#include "platform/notify/BQNotificationCenter.h"
#include "tests/platform/notify/NotifyTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::notify;

namespace {

BQNotificationCallback recordInto(notifytest::Deliveries& d) {
    return [&d](BQNotificationCenter&, const void*, const std::string&, const void*,
                const Dictionary& info) { d.record(info); };
}

TEST(ProcessWideCenter, RemovalTakesOnlyThatObserversNamesAndObject) {
    notifytest::LongRoot root;
    auto& center = BQNotificationCenterGetProcessWideNotifyCenter();
    const int a = 0, b = 0, object = 0;
    notifytest::Deliveries aFirst, aSecond, bFirst;
    const auto immediately = BQNotificationSuspensionBehavior::DeliverImmediately;
    BQNotificationCenterAddObserver(center, &a, recordInto(aFirst), "com.velbin.test.first",
                                    nullptr, immediately);
    BQNotificationCenterAddObserver(center, &a, recordInto(aSecond), "com.velbin.test.second",
                                    nullptr, immediately);
    BQNotificationCenterAddObserver(center, &b, recordInto(bFirst), "com.velbin.test.first",
                                    nullptr, immediately);

    BQNotificationCenterPostNotification(center, "com.velbin.test.first",
                                         {{"n", Value(int64_t(1))}});
    ASSERT_TRUE(aFirst.waitFor(1));
    ASSERT_TRUE(bFirst.waitFor(1));
    EXPECT_EQ(bFirst.infos().front(), (Dictionary{{"n", Value(int64_t(1))}}));

    // Another object, or another observer's name, removes nothing of a's.
    BQNotificationCenterRemoveObserver(center, &a, "com.velbin.test.first", &object);
    BQNotificationCenterRemoveObserver(center, &b, "com.velbin.test.second", nullptr);
    BQNotificationCenterPostNotification(center, "com.velbin.test.first", {});
    ASSERT_TRUE(aFirst.waitFor(2));
    ASSERT_TRUE(bFirst.waitFor(2));

    BQNotificationCenterRemoveObserver(center, &a, "com.velbin.test.first", nullptr);
    BQNotificationCenterPostNotification(center, "com.velbin.test.first", {});
    BQNotificationCenterPostNotification(center, "com.velbin.test.second", {});
    ASSERT_TRUE(bFirst.waitFor(3));
    ASSERT_TRUE(aSecond.waitFor(1));
    EXPECT_EQ(aFirst.count(), 2u);

    // No name: every registration of the observer. A later observer's delivery shows that the
    // posts before it were delivered.
    BQNotificationCenterRemoveObserver(center, &a, "", nullptr);
    BQNotificationCenterRemoveObserver(center, &b, "", nullptr);
    const int c = 0;
    notifytest::Deliveries cFirst;
    BQNotificationCenterAddObserver(center, &c, recordInto(cFirst), "com.velbin.test.first",
                                    nullptr, immediately);
    BQNotificationCenterPostNotification(center, "com.velbin.test.second", {});
    BQNotificationCenterPostNotification(center, "com.velbin.test.first", {});
    ASSERT_TRUE(cFirst.waitFor(1));
    EXPECT_EQ(aSecond.count(), 1u);
    EXPECT_EQ(bFirst.count(), 3u);
    BQNotificationCenterRemoveObserver(center, &c, "", nullptr);
}

} // namespace
