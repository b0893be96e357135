#pragma once

#include "platform/app/JXUserActivity.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/Queue.h"
#include "platform/kronlet/WorldClockCity.h"
#include "platform/ui/ZUICNavigationController.h"
#include "worldclock/MRDNavigationControllerDelegate.h"

#include <functional>
#include <memory>
#include <optional>

namespace meridians {

class MRDCityListManager;

inline constexpr const char* kWorldClockUserActivityType = "com.velbin.clock.worldclock";

// The world clock's shell: builds the list and at most one city page above it, picks the page
// at launch, remembers the last city across launches, answers "mrd" URLs, readies snapshots
// and keeps the hand-off activity.
class MeridiansAppDelegate : public platform::app::WUApplicationDelegate,
                             public platform::app::WUSnapshotDelegate,
                             public std::enable_shared_from_this<MeridiansAppDelegate> {
public:
    explicit MeridiansAppDelegate(std::shared_ptr<MRDCityListManager> model);
    // The shared application's delegate, when it is this class.
    static MeridiansAppDelegate* shared();

    bool applicationDidFinishLaunching(platform::app::WUApplication& app,
                                       const platform::Dictionary& options) override;
    bool applicationOpenURL(platform::app::WUApplication&, const platform::app::JXURL& url,
                            const std::string& source) override;
    void applicationDidEnterBackground(platform::app::WUApplication&) override;
    void applicationWillEnterForeground(platform::app::WUApplication&) override {}
    void applicationDidBecomeActive(platform::app::WUApplication&) override;
    void applicationWillResignActive(platform::app::WUApplication&) override;
    void applicationWillTerminate(platform::app::WUApplication&);
    // The performance tests, and the application's own for other names.
    bool applicationRunTest(platform::app::WUApplication& app, const std::string& name,
                            const platform::Dictionary& options) override;

    // The host's snapshot does not ask to return to the city page.
    void prepareForSnapshot(
        std::function<void(const platform::app::ZUICSnapshotContext&)> completion) override;
    void
    prepareForSnapshot(bool returnToPrimary,
                       std::function<void(const platform::app::ZUICSnapshotContext&)> completion);

    const std::shared_ptr<platform::kronlet::WorldClockCity>& selectedCity();
    void setSelectedCity(const std::shared_ptr<platform::kronlet::WorldClockCity>& city);

    static bool urlIsList(const platform::app::JXURL& url);
    static bool urlIsId(const platform::app::JXURL& url);
    static std::shared_ptr<platform::kronlet::WorldClockCity>
    cityFromUrl(const platform::app::JXURL& url);

    const std::shared_ptr<platform::ui::ZUICNavigationController>& navigationController() const {
        return navigationController_;
    }
    const std::shared_ptr<MRDNavigationControllerDelegate>& navigationDelegate() const {
        return navigationDelegate_;
    }
    bool _showingPeekcardableUI() const;
    static platform::Date _dateOfNextHour();
    void _createUserActivity();
    void _setUserActivityCurrent(bool current);
    void _invalidateUserActivity();
    // Waits until the activity's queue ran what was handed to it.
    void _drainUserActivityQueue();
    std::shared_ptr<platform::app::JXUserActivity> userActivity() const;

private:
    void popToRootAndPush(const std::shared_ptr<platform::kronlet::WorldClockCity>& city);

    std::shared_ptr<MRDCityListManager> model_;
    std::shared_ptr<platform::ui::ZUICNavigationController> navigationController_;
    std::shared_ptr<MRDNavigationControllerDelegate> navigationDelegate_;
    std::shared_ptr<platform::kronlet::WorldClockCity> selectedCity_;
    std::shared_ptr<platform::dispatch::Queue> activityQueue_;
    // Made and used on the activity queue; termination reaches it from the main thread.
    mutable std::mutex activityMutex_;
    std::shared_ptr<platform::app::JXUserActivity> userActivity_;
};

} // namespace meridians
