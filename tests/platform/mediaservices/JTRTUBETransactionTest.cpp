#include "platform/mediaservices/JTRTUBETransaction.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using platform::Clock;
using platform::mediaservices::JTRTUBETransaction;
using Names = std::vector<std::string>;

TEST(JTRTUBETransaction, ActiveOnesAreNamedOldestFirstAndEachWayOfEndingEndsOne) {
    auto first = std::make_unique<JTRTUBETransaction>("Database transaction A");
    JTRTUBETransaction second("Backup of B");
    auto third = std::make_unique<JTRTUBETransaction>("Restore of C");
    EXPECT_EQ(JTRTUBETransaction::activeTransactions(),
              (Names{"Database transaction A", "Backup of B", "Restore of C"}));

    third.reset();
    EXPECT_EQ(JTRTUBETransaction::activeTransactions(),
              (Names{"Database transaction A", "Backup of B"}));
    second.end();
    EXPECT_FALSE(second.isActive());
    second.end();
    EXPECT_EQ(JTRTUBETransaction::activeTransactions(), Names{"Database transaction A"});
    first->endTransactionOnDate(Clock::wallNow() - std::chrono::seconds(1));
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(JTRTUBETransaction::activeTransactions().empty());
}

TEST(JTRTUBETransaction, ADatedOneOutlivesItsObjectUntilTheDate) {
    auto manual = Clock::installManual();
    {
        JTRTUBETransaction keepAlive("Keep-alive for initialization");
        keepAlive.endTransactionOnDate(Clock::wallNow() + std::chrono::seconds(2));
    }
    EXPECT_EQ(JTRTUBETransaction::activeTransactions(), Names{"Keep-alive for initialization"});
    manual->advance(std::chrono::milliseconds(1900));
    EXPECT_EQ(JTRTUBETransaction::activeTransactions().size(), 1u);
    manual->advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(
        testsupport::waitUntil([] { return JTRTUBETransaction::activeTransactions().empty(); }));
}

long long keptUntil(const std::string& log) {
    auto at = log.find("kept until ");
    return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + 11);
}

// The service manager ends an idle on-demand daemon after 30 s (0.3 s here); the keep-alive
// dated 200 s (2 s here) ahead holds it off until then.
TEST(JTRTUBETransactionProcess, ADatedKeepAliveHoldsOffTheIdleExitUntilItsDate) {
    constexpr const char* kLabel = "com.velbin.test.mediaservices.keepalive";
    testsupport::Device device({.timeScale = testsupport::kTestTimeScale});
    auto definition = testsupport::Device::onDemandService(kLabel, MEDIASERVICES_KEEPALIVE_DAEMON,
                                                           {kLabel}, {kLabel, "200"});
    definition["StartWhenLoaded"] = true;
    ASSERT_TRUE(device.addService(definition).ok());
    ASSERT_TRUE(device.start().ok());
    ASSERT_TRUE(testsupport::waitUntil([&] { return keptUntil(device.serviceLog(kLabel)) > 0; }))
        << device.logs();
    EXPECT_NE(device.serviceLog(kLabel).find("active=Keep-alive for test initialization"),
              std::string::npos);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto entry = device.service(kLabel);
            auto code = entry.find(platform::svcmgr::protocol::kListLastExitCodeKey);
            return device.servicePid(kLabel) == 0 && code != entry.end();
        },
        std::chrono::seconds(30)))
        << device.logs();
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    EXPECT_GE(now, keptUntil(device.serviceLog(kLabel)));
    EXPECT_EQ(device.service(kLabel).at(platform::svcmgr::protocol::kListLastExitCodeKey).asInt(),
              0);
}

} // namespace
