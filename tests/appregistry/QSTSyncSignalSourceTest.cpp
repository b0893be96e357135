// Reports coalesced onto the delivery queue, held back while suspended.
#include "QSTSyncSignalRecorder.h"
#include "appregistry/QSTSyncSignalSource.h"

#include <gtest/gtest.h>

namespace appregistry {
namespace {

using Reports = std::vector<std::string>;

class QSTSyncSignalSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_->setDelegate(recorder_);
        // A new source starts out held, so without this resume the tests using source_ would see
        // no reports.
        source_->resume();
    }

    // Everything the delivery queue has been given has run.
    void drain() {
        // One pass proves only that the blocks queued before it have run. The further passes cover
        // blocks queued by those blocks, such as a second report that a delegate causes.
        for (int i = 0; i < 3; ++i)
            queue_->sync([] {});
    }

    std::shared_ptr<platform::dispatch::Queue> queue_ = platform::dispatch::Queue::serial("test.sync");
    // Built from queue_, so it has to stay declared after it.
    std::shared_ptr<QSTSyncSignalSource> source_ = QSTSyncSignalSource::initWithQueue(queue_);
    std::shared_ptr<test::QSTSyncSignalRecorder> recorder_ = std::make_shared<test::QSTSyncSignalRecorder>();
};

TEST_F(QSTSyncSignalSourceTest, SignalsBeforeDeliveryCoalesceIntoOneReport) {
    struct Case {
        const char* name;
        std::function<void(QSTSyncSignalSource&)> signal;
        Reports reports;
    } cases[] = {
        {"three changes", [](auto& s) { s.setHasChanges(); s.setHasChanges(); s.setHasChanges(); }, {"changes"}},
        {"a reset is not lowered by changes", [](auto& s) { s.setNeedsReset(); s.setHasChanges(); }, {"reset"}},
        {"changes raised to a reset", [](auto& s) { s.setHasChanges(); s.setNeedsReset(); }, {"reset"}},
        {"cleared before delivery", [](auto& s) { s.setNeedsReset(); s.clear(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the queue held, the signals are in before a delivery can run, so the result does
        // not depend on thread timing.
        queue_->suspend();
        c.signal(*source_);
        queue_->resume();
        drain();
        // take() also empties the recorder, so the next case starts with no reports.
        EXPECT_EQ(recorder_->take(), c.reports);
    }
}

TEST_F(QSTSyncSignalSourceTest, SuspensionsNestAndTheReportWaitsForTheLastResume) {
    source_->suspend();
    source_->suspend();
    source_->setHasChanges();
    source_->setHasChanges();
    // Two suspends against one resume leave one level, which is enough to hold the report back.
    source_->resume();
    drain();
    EXPECT_EQ(recorder_->take(), Reports{});
    source_->resume();
    drain();
    EXPECT_EQ(recorder_->take(), Reports{"changes"});

    source_->suspend();
    source_->suspend();
    source_->setNeedsReset();
    source_->resume();
    // Drops the pending reset while one level still holds, so the last resume finds nothing to
    // report.
    source_->clear();
    source_->resume();
    drain();
    EXPECT_EQ(recorder_->take(), Reports{});
}

TEST_F(QSTSyncSignalSourceTest, NothingIsDeliveredBeforeTheFirstResume) {
    auto fresh = QSTSyncSignalSource::initWithQueue(queue_);
    fresh->setDelegate(recorder_);
    fresh->setHasChanges();
    drain();
    EXPECT_EQ(recorder_->take(), Reports{});
    fresh->resume();
    drain();
    EXPECT_EQ(recorder_->take(), Reports{"changes"});
}

// The delegate signals again from its report: the lock is not held around it.
TEST_F(QSTSyncSignalSourceTest, TheDelegateIsCalledOutsideTheLock) {
    // A lock held around the report would block this call. The reset comes as a second report and
    // is not folded into the "changes" being delivered.
    recorder_->onFirstReport = [](QSTSyncSignalSource& s) { s.setNeedsReset(); };
    source_->setHasChanges();
    drain();
    EXPECT_EQ(recorder_->take(), (Reports{"changes", "reset"}));
}

} // namespace
} // namespace appregistry
