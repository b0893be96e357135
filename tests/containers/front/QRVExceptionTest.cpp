#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "containers/front/QRVError.h"
#include "containers/front/QRVException.h"
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/support/TempDir.h"

namespace crated {
namespace {

platform::Error failingOperation() {
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        return QRVErrorForCurrentException(QRV_SITE);
    }
}

class QRVExceptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_.path()));
        platform::setDeviceRoot(root_.path());
    }
    void TearDown() override { platform::devinfo::resetAnswersForTesting(); }

    testsupport::TempDir root_{"qrvexception"};
};

TEST_F(QRVExceptionTest, OutsideInternalBuildsTheOperationGetsError40) {
    platform::devinfo::setAnswerForTesting("InternalBuild", platform::Value(false));
    cratedtest::QRVLogCapture log;
    platform::Error error = failingOperation();
    EXPECT_EQ(error.domain(), kQRVErrorDomain);
    EXPECT_EQ(error.code(), 40); // kQRVErrorException
    EXPECT_EQ(error.localizedDescription().rfind("Got exception: std::runtime_error: boom : ", 0),
              0u)
        << error.localizedDescription();
    EXPECT_TRUE(log.contains("Got exception: std::runtime_error: boom")) << log.text();
}

// The cache's operations catch anything thrown, not only standard exceptions, and the error
// carries the call stack, not an empty one.
TEST_F(QRVExceptionTest, CatchingAnyExceptionGivesError40WithTheCallStack) {
    platform::devinfo::setAnswerForTesting("InternalBuild", platform::Value(false));
    struct Case {
        const char* name;
        std::function<int()> body;
        const char* description;
    } cases[] = {
        {"standard", [] () -> int { throw std::runtime_error("boom"); },
         "Got exception: std::runtime_error: boom : "},
        {"any value", [] () -> int { throw 42; }, "Got exception: int : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Error error;
        EXPECT_EQ(QRVCatchingExceptions(__func__, &error, -1, c.body), -1);
        EXPECT_EQ(error.code(), 40); // kQRVErrorException
        const std::string text = error.localizedDescription();
        EXPECT_EQ(text.rfind(c.description, 0), 0u) << text;
        EXPECT_GT(text.size(), std::string(c.description).size() + 2) << "a call stack: " << text;
    }
    platform::devinfo::setAnswerForTesting("InternalBuild", platform::Value(true));
    EXPECT_THROW(QRVCatchingExceptions(__func__, nullptr, 0, [] () -> int { throw 7; }), int);
}

TEST_F(QRVExceptionTest, ReportText) {
    struct Case {
        QRVExceptionInfo info;
        std::string text;
    } cases[] = {
        {{"RangeException", "index 3 beyond bounds", {"0 a", "1 b"}},
         "** INTERNAL ERROR: Uncaught Exception **\nException: <worker> RangeException: index 3 "
         "beyond bounds\nStack:\n0 a\n1 b"},
        {{"", "no name", {}},
         "** INTERNAL ERROR: Uncaught Exception **\nException: <worker> no name\nStack:\n"},
    };
    // A named thread of its own, so the test's main thread keeps its name.
    std::thread([&] {
        pthread_setname_np(pthread_self(), "worker");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(QRVCrashReportText(c.info), c.text);
        }
    }).join();
}

using QRVExceptionDeathTest = QRVExceptionTest;

TEST_F(QRVExceptionDeathTest, OnInternalBuildsTheDaemonEndsWithTheReport) {
    platform::devinfo::setAnswerForTesting("InternalBuild", platform::Value(true));
    EXPECT_DEATH(failingOperation(), "Got exception: std::runtime_error: boom");

    std::string directory = platform::DevicePath("/private/var/logs/crashreports");
    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream in(reports[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("** INTERNAL ERROR: Uncaught Exception **\nException: ", 0), 0u);
    EXPECT_NE(text.str().find("std::runtime_error: boom\nStack:\n"), std::string::npos)
        << text.str();
}

} // namespace
} // namespace crated
