// A daemon whose one progress endpoint the progress process tests follow from another
// process: see ProgressDaemonProtocol.h.
#include "platform/dispatch/Queue.h"
#include "platform/foundation/JXProgress.h"
#include "platform/tube/ProgressRows.h"
#include "platform/tube/Service.h"
#include "tests/platform/tube/ProgressDaemonProtocol.h"
#include "tests/support/ServiceServer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using namespace platform;
using namespace platform::tube;
using P = tubetest::ProgressDaemonProtocol;

namespace {

// What the request handlers share. The lock guards the parent and the held reply; the two counts
// are atomic, so cancellation handlers can raise them without it.
struct Work {
    std::mutex lock;
    std::shared_ptr<JXProgress> parent;
    // Empty until a Work request comes, and empty again once it has been answered, which is how a
    // second answer is prevented.
    std::optional<OnceReply<int64_t>> reply;
    std::atomic<int64_t> parentCancels{0}, childCancels{0};

    // The held reply, once: when the parent is finished or cancelled.
    void answer() {
        std::optional<OnceReply<int64_t>> out;
        std::shared_ptr<JXProgress> p;
        {
            std::lock_guard guard(lock);
            // Called after each step that might end the work, so it often finds nothing to do: no
            // reply held, or a parent that is neither finished nor cancelled.
            if (!reply || !parent || !(parent->isFinished() || parent->isCancelled()))
                return;
            out = std::move(reply);
            // Moving from an optional leaves it holding a moved-from value, so without the reset
            // the next call would take it for a reply still owed. The reply is sent after the lock
            // is let go, so no other code runs under it.
            reply.reset();
            p = parent;
        }
        (*out)(p->completedUnitCount());
    }
};

} // namespace

int main() {
    auto work = std::make_shared<Work>();
    auto queue = dispatch::Queue::serial("com.velbin.test.progress-daemon");
    auto served = std::make_shared<Service>(service<P>(
        progressRow<P::Work>(nullptr, queue,
                             [work](const Caller&, int64_t units, OnceReply<int64_t> reply) {
                                 // The Work handler returns the progress at once and keeps the
                                 // reply for later. Advance or a cancellation sends it.
                                 auto parent =
                                     JXProgress::discreteProgressWithTotalUnitCount(units);
                                 auto child = JXProgress::discreteProgressWithTotalUnitCount(1);
                                 // The child stands for one of the parent's units. It is there to
                                 // show whether cancelling the parent reaches it, which its own
                                 // count records.
                                 parent->addChild(child, 1);
                                 parent->setCancellationHandler([work] {
                                     ++work->parentCancels;
                                     work->answer();
                                 });
                                 child->setCancellationHandler([work] { ++work->childCancels; });
                                 {
                                     // A new Work request replaces the parent and the reply
                                     // together under one lock, so answer() cannot pair a reply
                                     // with another request's parent.
                                     std::lock_guard guard(work->lock);
                                     work->parent = parent;
                                     work->reply = std::move(reply);
                                 }
                                 return parent;
                             }),
        row<P::Advance>(nullptr, queue,
                        [work](const Caller&, int64_t completed) {
                            std::shared_ptr<JXProgress> parent;
                            {
                                // The pointer is copied and the lock released before the count is
                                // set. A handler run by that change may call answer(), which takes
                                // the same lock, and the mutex is not recursive.
                                std::lock_guard guard(work->lock);
                                parent = work->parent;
                            }
                            if (parent)
                                parent->setCompletedUnitCount(completed);
                            // With 3 units, advancing to 2 leaves the reply held; an advance that
                            // finishes the parent sends it with the completed count.
                            work->answer();
                        }),
        row<P::Cancels>(nullptr, queue,
                        [work](const Caller&, OnceReply<int64_t, int64_t> reply) {
                            // Read at the time of asking, so a test in another process can ask
                            // again until a cancellation has arrived.
                            reply(work->parentCancels.load(), work->childCancels.load());
                        }),
        progressUpdateRow(), progressCancelRow()));
    testsupport::serveService(tubetest::kProgressDaemonService, queue,
                              [served](const std::shared_ptr<Connection>& c, bool) {
                                  // The rows are exported before the connection is resumed, so the
                                  // first message finds them in place.
                                  served->exportOn(*c);
                                  c->resume();
                              });
}
