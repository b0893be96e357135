/*
 * Checks progress reporting and cancellation against a daemon in a process of its own, started by
 * a test device. The wrapper class brings up the device, opens the connection and sends the work.
 * The parent progress is out of the test's reach here, so the tests move it with advance messages
 * and ask for the handlers' run counts in a synchronous call.
 */
#include "platform/dispatch/Queue.h"
#include "platform/foundation/JXProgress.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "tests/platform/tube/ProgressDaemonProtocol.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <gtest/gtest.h>

namespace tubetest {
namespace {

using namespace platform;
using namespace platform::tube;
using P = ProgressDaemonProtocol;

// The daemon under svcmgr on a device, and a client connection of this process to it.
class ProgressDaemon {
public:
    ProgressDaemon() {
        auto definition = testsupport::Device::onDemandService(
            kProgressDaemonLabel, TUBE_PROGRESS_DAEMON, {kProgressDaemonService});
        // The service is registered before the device starts, so its name is known when the first
        // message asks for it.
        EXPECT_TRUE(device_.addService(definition).ok());
        EXPECT_TRUE(device_.start().ok());
        client_ = Connection::create(kProgressDaemonService,
                                     dispatch::Queue::serial("test.progress-daemon.client"));
        client_->setEventHandler([](const Event&) {});
        client_->resume();
    }
    ~ProgressDaemon() { client_->cancel(); }

    std::shared_ptr<JXProgress> work(int64_t units) {
        return Proxy<P>(client_).callWithProgress<P::Work>(
            units, [this](int64_t completed) { answer_ = completed; }, [](const Error&) {});
    }
    std::pair<int64_t, int64_t> cancels() {
        auto values = Proxy<P>(client_).callSync<P::Cancels>();
        // A failed call gives -1 for both, which no real count can equal, so it fails the
        // comparison and is not taken for zero runs.
        return values.ok() ? std::pair(std::get<0>(*values), std::get<1>(*values))
                           : std::pair<int64_t, int64_t>(-1, -1);
    }

    testsupport::Device device_;
    std::shared_ptr<Connection> client_;
    // Starts at -1 because 0 is a real answer: work cancelled before any advance reports 0
    // completed units.
    std::atomic<int64_t> answer_{-1};
};

TEST(ProgressProcessTest, ClientSeesTheServicesCountsThenItsAnswer) {
    ProgressDaemon d;
    auto proxy = d.work(10);
    // A total of 10 can only have come from the daemon, so the work exists there before the first
    // advance is sent.
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxy->totalUnitCount() == 10; }))
        << d.device_.logs();
    Proxy<P>(d.client_).call<P::Advance>(int64_t(6));
    EXPECT_TRUE(testsupport::waitUntil([&] { return proxy->completedUnitCount() == 6; }));
    Proxy<P>(d.client_).call<P::Advance>(int64_t(10));
    EXPECT_TRUE(testsupport::waitUntil([&] { return proxy->isFinished() && d.answer_ == 10; }));
    EXPECT_FALSE(proxy->isCancelled());
}

TEST(ProgressProcessTest, ClientsCancelRunsTheServicesHandlersAndReachesItsChild) {
    ProgressDaemon d;
    auto proxy = d.work(4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return proxy->totalUnitCount() == 4; }))
        << d.device_.logs();
    proxy->cancel();
    // The answer comes once the work is cancelled, so waiting for it first keeps the counts from
    // being asked for too early.
    EXPECT_TRUE(testsupport::waitUntil([&] { return d.answer_ == 0; }));
    EXPECT_EQ(d.cancels(), (std::pair<int64_t, int64_t>(1, 1)));
}

} // namespace
} // namespace tubetest
