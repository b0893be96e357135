// App uses recorded when another process brings an app to the foreground, and the history
// queries over them.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/usagehistory/TNSession.h"
#include "tests/support/Device.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace platform::usagehistory;
using platform::Date;

Date now() {
    return Date::fromSystemClock(std::chrono::system_clock::now());
}

class UsageHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.startKernel().ok());
        ASSERT_TRUE(device_.startHub().ok());
    }

    // The query Hoardtrim makes: the last `days` up to now.
    std::optional<std::vector<TNOccurrence>> lastDays(double days, platform::Error* error) {
        double duration = days * 86400;
        auto window = TNDHistoryWindow::windowWithStart(
            Date(now().secondsSinceReference() - duration), duration + 60, 900, 900, error);
        auto session = TNSession::sessionWithClientIdentifier(44, error);
        if (!window || !session)
            return std::nullopt;
        auto attribute = session->attributeWithName(kTNBundleIdAttribute, 2, error);
        if (!attribute)
            return std::nullopt;
        return session->historyForAttribute(*attribute, nullptr, *window, true, 2500, error);
    }

    void seed(const platform::Array& entries) {
        std::string path = platform::DevicePath(kUsageHistoryStorePath);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(
            platform::writePropertyListFile(path, entries, platform::PropertyListFormat::Binary));
    }

    void setFromAnotherProcess(const std::string& bundleId, int state) {
        auto run = device_.run(APPSTATECTL_PATH, {"set", bundleId, std::to_string(state)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    testsupport::Device device_{{.withKernel = true}};
};

TEST_F(UsageHistoryTest, AnAppBroughtToTheForegroundByAnotherProcessIsAUseAtThatTime) {
    Date before = now();
    setFromAnotherProcess("com.velbin.Stopwatch", 8);
    setFromAnotherProcess("com.velbin.Compass", 4); // background: no use
    setFromAnotherProcess("com.velbin.Compass", 8);
    Date after = now();

    platform::Error error("", 0);
    auto history = lastDays(28, &error);
    ASSERT_TRUE(history) << error.description();
    ASSERT_EQ(history->size(), 2u);
    EXPECT_EQ((*history)[0].value, platform::Value("com.velbin.Stopwatch"));
    EXPECT_EQ((*history)[1].value, platform::Value("com.velbin.Compass"));
    for (const auto& occurrence : *history) {
        // The store keeps whole seconds' precision or better.
        EXPECT_GE(occurrence.date.secondsSinceReference(), before.secondsSinceReference() - 1);
        EXPECT_LE(occurrence.date.secondsSinceReference(), after.secondsSinceReference() + 1);
    }
    EXPECT_LE((*history)[0].date, (*history)[1].date);
}

TEST_F(UsageHistoryTest, OccurrencesInStoreOrderAtMostTheLatest2500) {
    double base = now().secondsSinceReference() - 3000;
    platform::Array entries;
    // Store order is not date order: each entry's date goes back and forth.
    for (int i = 0; i < 3000; ++i)
        entries.push_back(platform::Dictionary{{"Value", "app" + std::to_string(i)},
                                               {"Date", Date(base + (i % 2 ? i : 3000 - i))}});
    entries.push_back("not an entry");
    entries.push_back(platform::Dictionary{{"Value", int64_t(5)}, {"Date", Date(base)}});
    entries.push_back(platform::Dictionary{{"Value", "no date"}});
    // Out of the window: too old.
    entries.push_back(platform::Dictionary{{"Value", "old"}, {"Date", Date(base - 40 * 86400)}});
    seed(entries);

    platform::Error error("", 0);
    auto history = lastDays(28, &error);
    ASSERT_TRUE(history) << error.description();
    ASSERT_EQ(history->size(), 2500u);
    for (size_t i = 0; i < history->size(); ++i)
        ASSERT_EQ((*history)[i].value, platform::Value("app" + std::to_string(500 + i)));
}

TEST_F(UsageHistoryTest, EachScriptedFailureGivesNone) {
    setFromAnotherProcess("com.velbin.Stopwatch", 8);
    for (const char* fault : {kWindowFault, kSessionFault, kAttributeFault, kHistoryFault}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(platform::simkernel::armFault(fault, EIO).ok());
        platform::Error error("", 0);
        EXPECT_FALSE(lastDays(28, &error));
        EXPECT_EQ(error.domain(), kTNErrorDomain);
        EXPECT_EQ(error.code(), EIO);
    }
    platform::Error error("", 0);
    EXPECT_EQ(lastDays(28, &error)->size(), 1u) << "a fault is taken once";
}

TEST_F(UsageHistoryTest, BadRequestsAreRefused) {
    platform::Error error("", 0);
    for (double duration : {-1.0, double(NAN)})
        EXPECT_FALSE(TNDHistoryWindow::windowWithStart(now(), duration, 900, 900, &error));
    EXPECT_FALSE(TNDHistoryWindow::windowWithStart(now(), 60, 0, 900, &error));
    EXPECT_FALSE(TNDHistoryWindow::windowWithStart(now(), 60, 900, -1, &error));
    EXPECT_EQ(error.code(), EINVAL);
    EXPECT_FALSE(TNSession::sessionWithClientIdentifier(0, &error));
    auto session = TNSession::sessionWithClientIdentifier(44, &error);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->attributeWithName(kTNBundleIdAttribute, 1, &error));
    EXPECT_FALSE(session->attributeWithName("com.velbin.other", 2, &error));
    EXPECT_EQ(error.code(), ENOENT);
}

} // namespace
