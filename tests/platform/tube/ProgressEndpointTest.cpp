/*
 * Runs a progress-returning endpoint through a real listener and connection inside one process,
 * and checks that counts and cancellation pass between the service's progress and the caller's
 * proxy. The service's row handler stores its parent, child and reply in a record shared with the
 * tests. A test starts a call, waits until the parent shows up in that record, then drives one end
 * and polls the other. Polling is needed because changes cross a connection and are handled on
 * other queues. The reply is held back, so a test decides when the call is answered.
 */
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/JXProgress.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Listener.h"
#include "platform/tube/ProgressRows.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/Service.h"
#include "tests/platform/tube/TubeTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace tubetest {
namespace {

using namespace platform;
using namespace platform::tube;

constexpr const char* kService = "com.velbin.test.progress";

struct ProgressProtocol {
    static constexpr std::string_view name = "ProgressTestProtocol";
    using Work = ProgressEndpoint<"workUnits:reply:", Args<int64_t>, Returns<int64_t>>;
    using endpoints = Endpoints<Work, ProgressUpdate, ProgressCancel>;
};

// What the service made for the last call: a parent with one child, each with a
// cancellation handler that counts its runs, and the reply it holds back.
struct Served {
    // Guards the parent, child and reply, which the row's handler writes while a test's thread
    // reads them. The two counters are atomic instead, because the cancellation handlers raise
    // them without taking this lock.
    std::mutex lock;
    std::shared_ptr<JXProgress> parent, child;
    std::optional<OnceReply<int64_t>> reply;
    std::atomic<int> parentCancels{0}, childCancels{0};
};

class ProgressService {
public:
    ProgressService() {
        setDeviceRoot(root_.path());
        // The handlers capture this copy of the pointer and not the fixture, so the record stays
        // alive for as long as a handler may use it.
        auto served = served_;
        service_ = std::make_shared<Service>(service<ProgressProtocol>(
            progressRow<ProgressProtocol::Work>(
                nullptr, queue_,
                [served](const Caller&, int64_t units, OnceReply<int64_t> reply) {
                    auto parent = JXProgress::discreteProgressWithTotalUnitCount(units);
                    auto child = JXProgress::discreteProgressWithTotalUnitCount(1);
                    parent->addChild(child, 1);
                    parent->setCancellationHandler([served] { ++served->parentCancels; });
                    child->setCancellationHandler([served] { ++served->childCancels; });
                    // Taken after both cancellation handlers are set and held until all three
                    // fields are stored. A test that sees a parent can therefore count on the
                    // child, the reply and the handlers being there too.
                    std::lock_guard lock(served->lock);
                    served->parent = parent;
                    served->child = child;
                    served->reply = std::move(reply);
                    return parent;
                }),
            progressUpdateRow(), progressCancelRow()));
        auto listener = Listener::create(kService);
        EXPECT_TRUE(listener.ok());
        listener_ = *listener;
        auto s = service_;
        listener_->setNewConnectionHandler([s](std::shared_ptr<Connection> c) {
            // The rows are exported before the connection is resumed, so the first request already
            // finds its handler.
            s->exportOn(*c);
            c->resume();
        });
        listener_->resume();
        client_ = Connection::create(kService, dispatch::Queue::serial("test.progress.client"));
        client_->setEventHandler([](const Event&) {});
        client_->resume();
    }
    ~ProgressService() {
        client_->cancel();
        listener_->cancel();
    }

    // The returned proxy is usable before the service has seen the call. The error callback does
    // nothing, so a failed call shows up as a wait that runs out.
    std::shared_ptr<JXProgress> start(int64_t units, std::atomic<int64_t>* answer) {
        return Proxy<ProgressProtocol>(client_).callWithProgress<ProgressProtocol::Work>(
            units, [answer](int64_t value) { *answer = value; }, [](const Error&) {});
    }
    // Null until the row's handler has run, so tests wait on this before they touch the child or
    // the reply.
    std::shared_ptr<JXProgress> parent() {
        std::lock_guard lock(served_->lock);
        return served_->parent;
    }

    LongRoot root_;
    std::shared_ptr<dispatch::Queue> queue_ = dispatch::Queue::serial("test.progress.row");
    std::shared_ptr<Served> served_ = std::make_shared<Served>();
    std::shared_ptr<Service> service_;
    std::shared_ptr<Listener> listener_;
    std::shared_ptr<Connection> client_;
};

TEST(ProgressEndpointTest, CallerSeesTheServicesCountsAndItsReply) {
    ProgressService s;
    std::atomic<int64_t> answer{0};
    auto proxy = s.start(10, &answer);
    ASSERT_TRUE(waitUntil([&] { return s.parent() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return proxy->totalUnitCount() == 10; }));
    s.parent()->setCompletedUnitCount(3);
    EXPECT_TRUE(waitUntil([&] { return proxy->completedUnitCount() == 3; }));
    s.served_->child->setCompletedUnitCount(1); // the child's unit becomes the parent's
    EXPECT_TRUE(waitUntil([&] { return proxy->completedUnitCount() == 4; }));
    // 10 of 10 units finishes the proxy while the reply is still held: finishing and answering are
    // separate events, and the answer is checked on its own below.
    s.parent()->setCompletedUnitCount(10);
    EXPECT_TRUE(waitUntil([&] { return proxy->isFinished(); }));
    {
        std::lock_guard lock(s.served_->lock);
        (*s.served_->reply)(42);
    }
    EXPECT_TRUE(waitUntil([&] { return answer == 42; }));
    EXPECT_FALSE(proxy->isCancelled());
}

TEST(ProgressEndpointTest, CallersCancelRunsTheServicesHandlersDownToItsChildren) {
    ProgressService s;
    std::atomic<int64_t> answer{0};
    auto proxy = s.start(5, &answer);
    ASSERT_TRUE(waitUntil([&] { return s.parent() != nullptr; }));
    proxy->cancel();
    // One cancel on the proxy must run both handlers exactly once. The child was never cancelled
    // directly, so its count shows that the parent passed the cancel down.
    EXPECT_TRUE(waitUntil([&] { return s.served_->parentCancels == 1; }));
    EXPECT_TRUE(waitUntil([&] { return s.served_->childCancels == 1; }));
    EXPECT_TRUE(s.parent()->isCancelled());
    std::lock_guard lock(s.served_->lock);
    (*s.served_->reply)(0);
}

TEST(ProgressEndpointTest, ServicesCancelReachesTheCaller) {
    ProgressService s;
    std::atomic<int64_t> answer{0};
    auto proxy = s.start(5, &answer);
    ASSERT_TRUE(waitUntil([&] { return s.parent() != nullptr; }));
    // The opposite direction: the service cancels its own progress, and the proxy has to learn of
    // it over the connection.
    s.parent()->cancel();
    EXPECT_TRUE(waitUntil([&] { return proxy->isCancelled(); }));
    std::lock_guard lock(s.served_->lock);
    (*s.served_->reply)(0);
}

} // namespace
} // namespace tubetest
