// A restored watch boots through svcmgr alone: the keybag daemon's early-boot pass is a boot
// task that runs to its end once each boot, before lockvaultd and crated start.
#include "containers/launch/QRVServiceDefinition.h"
#include "keybag/launch/LVServiceDefinition.h"
#include "platform/svcmgr/LocalSocket.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <string>

namespace {

namespace protocol = platform::svcmgr::protocol;

constexpr auto kPatience = std::chrono::seconds(30);

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class WatchBootTest : public ::testing::Test {
protected:
    // svcmgr's log once crated, started on demand by a client, has started `boots` times.
    std::string logOnceCratedStarted(size_t boots) {
        auto client = platform::svcmgr::LocalSocket::connect(
            protocol::serviceSocketPath(crated::kQRVServiceLabel));
        EXPECT_TRUE(client.ok());
        std::string log;
        testsupport::waitUntil(
            [&] {
                log = device_.serviceManagerLog();
                return countOf(log, started(crated::kQRVServiceLabel)) >= boots &&
                       countOf(log, started(lockvaultd::kLVServiceLabel)) >= boots;
            },
            kPatience);
        return log;
    }

    static std::string started(const char* label) { return std::string(label) + ": started"; }

    // The early-boot pass ended before either daemon started, in the boot whose log starts at
    // `from`.
    static void expectPassFirst(const std::string& log, size_t from) {
        const size_t done =
            log.find(std::string(lockvaultd::kLVEarlyBootLabel) + ": boot task done", from);
        ASSERT_NE(done, std::string::npos) << log;
        EXPECT_GT(log.find(started(lockvaultd::kLVServiceLabel), from), done);
        EXPECT_GT(log.find(started(crated::kQRVServiceLabel), from), done);
    }

    testsupport::Device device_{
        {.timeScale = testsupport::kTestTimeScale, .withKernel = true, .restored = true}};
};

TEST_F(WatchBootTest, EachBootRunsTheEarlyBootPassOnceBeforeTheDaemons) {
    ASSERT_TRUE(device_.start().ok());
    const std::string first = logOnceCratedStarted(1);
    EXPECT_EQ(countOf(first, started(lockvaultd::kLVEarlyBootLabel)), 1u) << first;
    expectPassFirst(first, 0);
    EXPECT_NE(device_.serviceLog(lockvaultd::kLVEarlyBootLabel).find("System Keybag"),
              std::string::npos)
        << "the pass's output is not in the device's logs";

    ASSERT_TRUE(device_.reboot().ok());
    const std::string second = logOnceCratedStarted(2);
    EXPECT_EQ(countOf(second, started(lockvaultd::kLVEarlyBootLabel)), 2u) << second;
    expectPassFirst(second, first.size());
}

} // namespace
