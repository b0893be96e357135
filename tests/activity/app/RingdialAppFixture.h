#pragma once

#include "activity/app/RGGSIntroViewController.h"
#include "activity/app/RGGSMetricsTableViewController.h"
#include "activity/app/RGRingdialDelegate.h"
#include "activity/app/RGRingdialLog.h"
#include "activity/app/RGRingkeeperApplication.h"
#include "activity/app/RGThreeRingView.h"
#include "platform/app/UIDriver.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/health/HealthFixture.h"
#include "platform/health/VGUISharedApplication.h"
#include "platform/health/VGUISwitches.h"
#include "platform/health/WMPedometer.h"
#include "platform/log/LogSink.h"
#include "platform/ui/WUScreen.h"
#include "platform/ui/WUView.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

// The activity app in this process on the manual clock, over a fresh device root in the UTC
// zone at 13:00 on 1 March 2027, with the app's log lines.
class RingdialAppFixture : public ::testing::Test {
protected:
    static constexpr double kAfternoon = 1803906000; // 2027-03-01 13:00:00 UTC

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        freshRoot();
        platform::log::setTestSink([this](const platform::log::LogLine& l) {
            if (l.category != "Ringkeeper")
                return;
            std::lock_guard lock(linesMutex_);
            lines_.push_back(l.message);
        });
        WMPedometer::setFloorCountingAvailableForFixture(true);
        ringdial::RGThreeRingView::_resetLaunchReportForTesting();
        ringdial::RGGSIntroViewController::_resetLaunchReportForTesting();
        platform::app::clearRecordedTraceCodes();
    }
    void TearDown() override {
        quit();
        platform::log::setTestSink({});
        WMPedometer::setFloorCountingAvailableForFixture(true);
        platform::ui::WUScreen::setDeviceVariant(0);
        platform::ui::WUView::setUserInterfaceLayoutDirection(
            platform::ui::WULayoutDirection::LeftToRight);
        unsetenv("TZ");
        tzset();
    }
    // A device root of its own; what the app left in the last one stays there.
    void freshRoot() {
        root_ = dir_.file("root" + std::to_string(++roots_));
        ASSERT_TRUE(platform::createFreshDeviceRoot(root_));
        platform::setDeviceRoot(root_);
        // The switches follow the shared application's store: this root's, until a launch.
        VGUISharedApplication().setHealthStore(std::make_shared<VTHealthStore>());
        clock_->setWallNow(
            std::chrono::system_clock::time_point(std::chrono::seconds(int64_t(kAfternoon))));
    }
    // One of the health fixture's days, today.
    void load(const std::string& name) {
        VTHealthStore store;
        ASSERT_TRUE(HealthFixture::load(store, name, platform::Clock::wallNow())) << name;
    }
    void setDefault(const std::string& key, bool value) {
        auto defaults = platform::prefs::UserDefaults(ringdial::kRingdialBundleIdentifier);
        defaults.setObject(platform::Value(value), key);
        ASSERT_TRUE(defaults.synchronize());
    }
    // Launches and, unless in demo mode, waits for the first summary to be applied.
    void launch(bool waitForSummary = true) {
        app_ = std::make_unique<ringdial::RGRingkeeperApplication>();
        delegate_ = std::make_shared<ringdial::RGRingdialDelegate>();
        app_->setDelegate(delegate_);
        app_->launch();
        driver_ = std::make_unique<platform::app::UIDriver>(*app_, clock_.get());
        if (waitForSummary && delegate_->model()) {
            ASSERT_TRUE(settle([&] { return delegate_->lastActivitySummary() != nullptr; }));
        }
        app_->window().layoutIfNeeded();
    }
    void quit() {
        driver_.reset();
        if (delegate_)
            delegate_->_stopEnergyBurnedGoalQuery();
        drainMain();
        app_.reset();
        delegate_.reset();
        drainMain();
    }
    static void drainMain() {
        platform::dispatch::runMainUntil([] { return false; }, platform::Clock::now());
    }
    // Runs the main queue until pred holds: for answers the model's queues bring.
    static bool settle(const std::function<bool()>& pred) {
        return testsupport::waitUntil([&] {
            drainMain();
            return pred();
        });
    }
    // Waits for a summary other than the one applied now.
    bool nextSummary() {
        const auto before = delegate_->lastActivitySummary();
        return settle([&] { return delegate_->lastActivitySummary() != before; });
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(linesMutex_);
        return lines_;
    }
    void clearLines() {
        std::lock_guard lock(linesMutex_);
        lines_.clear();
    }
    bool logged(const std::string& line) {
        for (const auto& l : lines())
            if (l == line)
                return true;
        return false;
    }

    ringdial::RGRingkeeperActualRootViewController& root() { return *delegate_->activityRoot(); }
    ringdial::RGRingkeeperRootViewController& pages() { return *root().activityViewController(); }
    ringdial::RGActivityTiledViewController& page() {
        return *pages().activityDataViewController();
    }
    // The introduction's "Get Started", as the summary page's button tells it.
    void tapGetStarted() {
        auto intro = root().introViewController();
        intro->gettingStartedSummaryViewContinueButtonTapped(*intro->summaryView());
    }
    // Every metric of the form skipped, then "Continue".
    static void skipAllAndContinue(ringdial::RGGSMetricsTableViewController& form) {
        form.setBiologicalSex(VTBiologicalSexNotSet);
        form.setBirthday(std::nullopt);
        form.setWeight(std::nullopt);
        form.setHeight(std::nullopt);
        form.setWheelchairUse(VTWheelchairUseNotSet);
        form.setGoal();
    }
    platform::ui::WUViewController* windowRoot() {
        return app_->window().rootViewController().get();
    }
    // The page's tile at an index, laid out where it shows.
    template <class Tile> std::shared_ptr<Tile> tileAt(int index) {
        auto& view = *page().layoutView();
        page().scrollToIndex(index, false);
        view.layoutIfNeeded();
        auto path =
            index == 0 ? platform::ui::JXIndexPath{0, 0} : platform::ui::JXIndexPath{1, index - 1};
        return std::dynamic_pointer_cast<Tile>(view.tileAtIndexPath(path));
    }

    testsupport::TempDir dir_{"ringdial"};
    std::string root_;
    int roots_ = 0;
    std::unique_ptr<platform::ManualClock> clock_ = platform::Clock::installManual();
    std::unique_ptr<ringdial::RGRingkeeperApplication> app_;
    std::shared_ptr<ringdial::RGRingdialDelegate> delegate_;
    std::unique_ptr<platform::app::UIDriver> driver_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};
