#include "installhelper/utilities/ZEProcessHelpers.h"

#include "installhelper/utilities/ZEHighResourceUsageScope.h"
#include "platform/cpumon/CpuMonitor.h"
#include "platform/crashreport/CrashReport.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/JXException.h"
#include "platform/tube/Transaction.h"
#include "tests/support/TempDir.h"

#include <dirent.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char* program_invocation_short_name;

namespace {

TEST(ZEProcessHelpers, NestedAssertionsKeepTheMonitorOffUntilTheLastClear) {
    ASSERT_FALSE(platform::cpumon::cpuMonitorDisabled());
    installhelper::ZEAssertHighResourceUsage();
    EXPECT_TRUE(platform::cpumon::cpuMonitorDisabled());
    installhelper::ZEAssertHighResourceUsage();
    installhelper::ZEClearResourceAssertion();
    EXPECT_TRUE(platform::cpumon::cpuMonitorDisabled());
    installhelper::ZEClearResourceAssertion();
    EXPECT_FALSE(platform::cpumon::cpuMonitorDisabled());
}

// A validation that raises inside its scope leaves the monitor as it found it.
TEST(ZEProcessHelpers, AScopeLeftByAnExceptionClearsItsAssertion) {
    ASSERT_FALSE(platform::cpumon::cpuMonitorDisabled());
    try {
        installhelper::ZEHighResourceUsageScope scope;
        EXPECT_TRUE(platform::cpumon::cpuMonitorDisabled());
        throw platform::JXException(platform::JXException::kInternalInconsistencyException,
                                    "raised while asserted");
    } catch (const platform::JXException&) {
    }
    EXPECT_FALSE(platform::cpumon::cpuMonitorDisabled());
}

TEST(ZEProcessHelpers, AssertionsFromManyThreadsPair) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([] {
            for (int n = 0; n < 1000; ++n) {
                installhelper::ZEAssertHighResourceUsage();
                installhelper::ZEClearResourceAssertion();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(platform::cpumon::cpuMonitorDisabled());
}

TEST(ZEProcessHelpers, TransactionalTaskHoldsATransactionWhileTheBlockRuns) {
    auto queue = platform::dispatch::Queue::serial("com.velbin.test.transactional");
    size_t before = platform::tube::transactionCount();
    std::promise<size_t> during;
    std::promise<void> release;
    std::promise<void> returned;
    queue->suspend();
    installhelper::ZERunTransactionalTask(queue, [&] {
        during.set_value(platform::tube::transactionCount());
        release.get_future().wait();
    });
    // Open already before the block starts.
    EXPECT_EQ(platform::tube::transactionCount(), before + 1);
    queue->resume();
    EXPECT_EQ(during.get_future().get(), before + 1);
    release.set_value();
    queue->async([&] { returned.set_value(); });
    returned.get_future().wait();
    EXPECT_EQ(platform::tube::transactionCount(), before);
}

TEST(ZEProcessHelpers, CrashTextNamesThreadExceptionAndStack) {
    pthread_setname_np(pthread_self(), "worker");
    platform::JXException exception("JXInternalInconsistencyException", "bundle type 0");
    std::string text = installhelper::ZECrashReportText(exception);
    std::string head =
        "** INTERNAL ERROR: Uncaught Exception **\nException: <worker> "
        "JXInternalInconsistencyException: bundle type 0\nStack:\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_GT(text.size(), head.size());
    EXPECT_EQ(installhelper::ZECrashReportText(std::runtime_error("plain")),
              "** INTERNAL ERROR: Uncaught Exception **\nException: <worker> plain\nStack:\n");
    pthread_setname_np(pthread_self(), program_invocation_short_name);
}

TEST(ZEProcessHelpers, CrashOnExceptionLeavesTheTextAndAborts) {
    testsupport::TempDir root("zecrash");
    platform::setDeviceRoot(root.path());
    platform::JXException exception("JXInvalidArgumentException", "no such type");
    std::string expected = installhelper::ZECrashReportText(exception);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        installhelper::ZECrashOnException(exception);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    std::ifstream in(platform::crashreport::annotationPathForProcess(program_invocation_short_name,
                                                                     int(child)));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected);
}

} // namespace
