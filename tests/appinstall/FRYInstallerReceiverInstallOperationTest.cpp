// The install operation over a registry whose install the test scripts.
#include "appinstall/FRYInstallerReceiverInstallOperation.h"
#include "tests/appinstall/FRYReceiverFakes.h"
#include "tests/support/WaitUntil.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using appinstall::FRYInstallerReceiverInstallOperation;
using platform::Dictionary;

// Runs the install operation against a fake workspace whose install function each test supplies,
// and checks what reaches the progress and completion blocks. Both blocks append to one shared
// record under a mutex and note whether they ran on the operation's queue; the completion block
// also wakes the waiting test thread. A test sets the install function before it begins the
// operation, waits for a completion and then inspects a copy of the record.
struct Heard {
    std::vector<std::pair<bool, Dictionary>> progress;
    std::vector<std::pair<bool, std::optional<platform::Error>>> completions;
    bool onQueue = true;
};

class FRYInstallerReceiverInstallOperationTest : public ::testing::Test {
protected:
    std::shared_ptr<FRYInstallerReceiverInstallOperation> make() {
        auto op = FRYInstallerReceiverInstallOperation::initWithPath("/staged", {{"k", 1}}, queue_, workspace_);
        op->setProgressBlock([this](bool detached, const Dictionary& p) {
            std::lock_guard lock(mutex_);
            // Accumulates with &=, so a single call off the queue leaves the flag false whatever
            // later calls do.
            heard_.onQueue &= queue_->isCurrent();
            heard_.progress.push_back({detached, p});
        });
        op->setCompletionBlock([this](bool detached, const std::optional<platform::Error>& e) {
            std::lock_guard lock(mutex_);
            heard_.onQueue &= queue_->isCurrent();
            heard_.completions.push_back({detached, e});
            done_.notify_all();
        });
        return op;
    }
    Heard waitForCompletion() {
        std::unique_lock lock(mutex_);
        // The wait is bounded: after ten seconds without a completion the record is returned as it
        // is, and the caller's size assertion fails instead of the test hanging.
        done_.wait_for(lock, std::chrono::seconds(10), [&] { return !heard_.completions.empty(); });
        return heard_;
    }

    std::shared_ptr<platform::dispatch::Queue> queue_ = platform::dispatch::Queue::serial("fry.operation");
    std::shared_ptr<fryfakes::FakeWorkspace> workspace_ = std::make_shared<fryfakes::FakeWorkspace>();
    std::mutex mutex_;
    std::condition_variable done_;
    Heard heard_;
};

TEST_F(FRYInstallerReceiverInstallOperationTest, AnInstallFailingAtOnceCompletesOnceWithoutProgress) {
    workspace_->install = [](const std::string&, const Dictionary&, platform::Error* error, const auto&) {
        *error = platform::Error("Installer", 7);
        return false;
    };
    auto op = make();
    op->begin();
    Heard heard = waitForCompletion();
    // The waiter can wake while the completion block is still on the queue; an empty sync on this
    // serial queue returns once that block has finished with the fixture.
    queue_->sync([] {});
    ASSERT_EQ(heard.completions.size(), 1u);
    ASSERT_TRUE(heard.completions[0].second);
    EXPECT_EQ(heard.completions[0].second->code(), 7);
    EXPECT_TRUE(heard.progress.empty());
    EXPECT_TRUE(heard.onQueue);
    EXPECT_EQ(workspace_->installCount(), 1u);
}

TEST_F(FRYInstallerReceiverInstallOperationTest, ReportsAfterTheDetachSeeItAndNothingIsHeldAfterwards) {
    // Declared ahead of the install function, which captures it by reference and uses it only once
    // make() has filled it in.
    std::shared_ptr<FRYInstallerReceiverInstallOperation> op;
    workspace_->install = [&](const std::string& path, const Dictionary& options, platform::Error*, const auto& block) {
        EXPECT_EQ(path, "/staged");
        EXPECT_EQ(options, (Dictionary{{"k", 1}}));
        block({{"PercentComplete", 10}});
        // The receiver lets go between two reports, on its queue.
        queue_->sync([&] { op->setDetached(true); });
        block({{"PercentComplete", 20}});
        return true;
    };
    op = make();
    std::weak_ptr<FRYInstallerReceiverInstallOperation> weak = op;
    // The scripted install itself syncs onto this serial queue, so it can finish only because
    // begin hands it to another thread; run in place, it would wait for itself.
    queue_->sync([&] { op->begin(); });
    Heard heard = waitForCompletion();
    ASSERT_EQ(heard.progress.size(), 2u);
    // The flag follows the operation's state at each report: 10 comes before setDetached and
    // carries false, while 20 and the completion come after it and carry true.
    EXPECT_FALSE(heard.progress[0].first);
    EXPECT_TRUE(heard.progress[1].first);
    ASSERT_EQ(heard.completions.size(), 1u);
    EXPECT_TRUE(heard.completions[0].first);
    EXPECT_FALSE(heard.completions[0].second);
    // The callbacks capture the fixture, so the operation must have dropped them by the queue turn
    // after its completion.
    queue_->sync([&] { EXPECT_FALSE(op->hasCallbacks()); });
    op.reset();
    // The install's worker lets go of its task once that has returned, a moment after the
    // completion it posted may already have run.
    EXPECT_TRUE(testsupport::waitUntil([&] { return weak.expired(); }));
}

} // namespace
