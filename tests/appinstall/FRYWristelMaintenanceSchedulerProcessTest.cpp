// The daily maintenance activity checked in with svcmgr from this process, over a fake sync
// connection: the criteria svcmgr ends up with, and a run fired on its control socket.
#include "appinstall/FRYWristelMaintenanceScheduler.h"

#include "platform/foundation/DevicePath.h"
#include "platform/svcmgr/Protocol.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

namespace svcmgr = platform::svcmgr;
using appinstall::kFRYMaintenanceActivityName;
using platform::Dictionary;
using platform::Value;

class CountingSync final : public appinstall::FRYAppListSyncing {
public:
    void noteNewApps(const appinstall::FRYProxyList&, const appinstall::FRYProxyList&,
                     const std::vector<std::string>&) override {}
    void noteDatabaseRebuild() override {}
    void noteProfileAdded() override {}
    void performPeriodicResync() override { ++resyncs; }
    std::atomic<int> resyncs = 0;
};

class FRYWristelMaintenanceSchedulerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.start().ok());
        platform::setDeviceRoot(device_.root());
    }

    // svcmgr's entry of the activity; empty while it has none.
    Dictionary entry() {
        auto control = device_.control();
        if (!control)
            return {};
        auto list = control->listActivities();
        if (!list)
            return {};
        for (const Value& a : *list)
            if (a.isDictionary() && platform::getOr<std::string>(a.asDictionary(), svcmgr::protocol::kActivityNameKey, "") ==
                                        kFRYMaintenanceActivityName)
                return a.asDictionary();
        return {};
    }
    bool criteriaBecome(const Dictionary& expected) {
        return testsupport::waitUntil([&] {
            auto e = entry();
            auto* criteria = platform::get<Dictionary>(e, svcmgr::protocol::kActivityCriteriaKey);
            return criteria && *criteria == expected;
        });
    }
    std::vector<int64_t> history() {
        std::vector<int64_t> out;
        Dictionary e = entry();
        if (auto* states = platform::get<platform::Array>(e, svcmgr::protocol::kActivityHistoryKey))
            for (const Value& s : *states)
                out.push_back(s.asInt());
        return out;
    }

    testsupport::Device device_;
    std::shared_ptr<CountingSync> sync_ = std::make_shared<CountingSync>();
    std::shared_ptr<platform::dispatch::Queue> queue_ = platform::dispatch::Queue::serial("maintenance-test");
};

TEST_F(FRYWristelMaintenanceSchedulerProcessTest, CheckInSetsTheCriteriaAndAFiredRunSyncsAndIsDone) {
    auto scheduler = std::make_shared<appinstall::FRYWristelMaintenanceScheduler>(sync_);
    scheduler->registerActivity(queue_);
    ASSERT_TRUE(criteriaBecome(appinstall::FRYWristelMaintenanceScheduler::activityCriteria()));

    auto control = device_.control();
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->fire(kFRYMaintenanceActivityName).ok());
    ASSERT_TRUE(testsupport::waitUntil([&] { return history() == std::vector<int64_t>{2, 5}; }));
    EXPECT_EQ(sync_->resyncs, 1);
}

TEST_F(FRYWristelMaintenanceSchedulerProcessTest, CheckInReplacesCriteriaThatDiffer) {
    auto old = svcmgr::registerActivity(kFRYMaintenanceActivityName,
                                        Dictionary{{svcmgr::kActivityInterval, Value(int64_t(3600))}}, queue_,
                                        [](svcmgr::Activity&) {});
    ASSERT_TRUE(criteriaBecome(Dictionary{{svcmgr::kActivityInterval, Value(int64_t(3600))}}));
    auto scheduler = std::make_shared<appinstall::FRYWristelMaintenanceScheduler>(sync_);
    scheduler->registerActivity(queue_);
    EXPECT_TRUE(criteriaBecome(appinstall::FRYWristelMaintenanceScheduler::activityCriteria()));
}

TEST_F(FRYWristelMaintenanceSchedulerProcessTest, CheckInKeepsCriteriaThatMatch) {
    auto old = svcmgr::registerActivity(kFRYMaintenanceActivityName,
                                        appinstall::FRYWristelMaintenanceScheduler::activityCriteria(), queue_,
                                        [](svcmgr::Activity&) {});
    ASSERT_TRUE(criteriaBecome(appinstall::FRYWristelMaintenanceScheduler::activityCriteria()));
    auto scheduler = std::make_shared<appinstall::FRYWristelMaintenanceScheduler>(sync_);
    scheduler->registerActivity(queue_);
    // Checked in (a fired run reaches the new handler) with the criteria as they were.
    auto control = device_.control();
    ASSERT_TRUE(control);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (!control->fire(kFRYMaintenanceActivityName).ok())
            return false;
        return testsupport::waitUntil([&] { return sync_->resyncs > 0; }, std::chrono::milliseconds(200));
    }));
    EXPECT_TRUE(criteriaBecome(appinstall::FRYWristelMaintenanceScheduler::activityCriteria()));
}

} // namespace
