// What holds a daemon busy reaches a file a person (`watch status`) or a test can read, and
// follows the daemon as its transactions and power assertions come and go.
#include "platform/daemon/ActivityPublisher.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/nearfield/PowerAssertion.h"
#include "platform/tube/Transaction.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace platform::daemon;
using platform::Array;
using platform::Dictionary;
using platform::Value;

TEST(ActivityPublisher, PublishesTheOpenTransactionsAndPowerAssertionsAsTheyChange) {
    testsupport::TempDir root("activity");
    platform::setDeviceRoot(root.path());
    const std::string file = root.path() + kDaemonActivityDevicePath + "/testd.plist";
    // A read that fails gives a null Value, which equals neither expected state, so the polling
    // goes on.
    auto published = [&] {
        auto plist = platform::readPropertyListFile(file);
        return plist ? *plist : Value();
    };
    // The whole dictionary is compared, so a missing or extra key fails the test just as a wrong
    // list does.
    auto expected = [&](Array transactions, Array assertions) {
        return Value(Dictionary{{kActivityPidKey, int64_t(::getpid())},
                                {kActivityTransactionsKey, transactions},
                                {kActivityPowerAssertionsKey, assertions},
                                {kActivityLogKey, root.file("testd.log")}});
    };

    // The transaction and the assertion are opened before the publisher starts, so the first wait
    // shows that it picks up what was already held.
    platform::tube::transactionBegin("staging");
    uint32_t assertion = 0;
    ASSERT_TRUE(platform::nearfield::createPowerAssertion("PreventUserIdleSystemSleep", 255,
                                                          "app transfer", &assertion));
    ActivityPublisher::start("testd", root.file("testd.log"));
    // An assertion is published as one string: its type, then its name in quotes.
    const Value busy =
        expected({Value("staging")}, {Value("PreventUserIdleSystemSleep \"app transfer\"")});
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return published() == busy; }, std::chrono::seconds(10)))
        << published().description();

    // Ending both has to leave empty lists beside the same pid and log path; a file or key that
    // vanished would not match.
    platform::tube::transactionEnd("staging");
    ASSERT_TRUE(platform::nearfield::releasePowerAssertion(assertion));
    const Value idle = expected({}, {});
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return published() == idle; }, std::chrono::seconds(10)))
        << published().description();
}

} // namespace
