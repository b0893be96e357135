/*
 * Builds the navigation stack at launch and replaces its city page when a URL or a snapshot calls
 * for one. The city comes from a URL's number, the remembered selection or the front of the
 * model's list. The navigation controller exists only after a launch that got as far as building
 * it, so later entry points test it for null. The selection is read from the defaults on first
 * need and written on entering the background. The user activity is created and switched on a
 * serial queue, under a mutex shared with termination and the accessor.
 */
#include "worldclock/MeridiansAppDelegate.h"

#include "platform/foundation/JXCalendar.h"
#include "platform/hourkit/TMKDate.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MRDPerformanceTests.h"
#include "worldclock/MRDUserDefaults.h"
#include "worldclock/WUColorWorldClockAdditions.h"
#include "worldclock/WorldClockCityViewController.h"
#include "worldclock/WorldClockListViewController.h"
#include "worldclock/ZHLLogging.h"
#include "worldclock/ZHLSnapshotPreparation.h"

#include <cstdlib>

namespace meridians {

using namespace platform;
using namespace platform::app;
using kronlet::WorldClockCity;
using ui::ZUICNavigationController;

namespace {

constexpr const char* kScheme = "mrd";

std::string nameOf(const std::shared_ptr<WorldClockCity>& city) {
    return city ? city->unlocalizedCityName() : std::string();
}

} // namespace

MeridiansAppDelegate::MeridiansAppDelegate(std::shared_ptr<MRDCityListManager> model)
    : model_(std::move(model)), activityQueue_(dispatch::Queue::serial(
                                    "com.velbin.Meridians.useractivity",
                                    dispatch::QueueOptions{nullptr, dispatch::QoS::Utility})) {}

MeridiansAppDelegate* MeridiansAppDelegate::shared() {
    auto* app = WUApplication::sharedApplication();
    return app ? dynamic_cast<MeridiansAppDelegate*>(app->delegate()) : nullptr;
}

bool MeridiansAppDelegate::urlIsList(const JXURL& url) {
    return url.host() == "list";
}

bool MeridiansAppDelegate::urlIsId(const JXURL& url) {
    return url.host() == "id";
}

// Index 0 is the leading slash, so a path needs two characters to hold a number. A path with no
// digit after the slash, such as "/abc", leaves the number at 0, which is still looked up.
std::shared_ptr<WorldClockCity> MeridiansAppDelegate::cityFromUrl(const JXURL& url) {
    const std::string& path = url.path();
    if (path.size() < 2)
        return nullptr;
    // The leading digits, as the string's integer value reads them: "/12/34" is 12.
    long long id = 0;
    for (size_t i = 1; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i) {
        id = id * 10 + (path[i] - '0');
        // Testing after every digit stops the loop before the long long can overflow, and it makes
        // the narrowing to int below exact.
        if (id > 2147483647)
            return nullptr; // no city has such a number
    }
    return WorldClockCity::initWithKTCityIdentifier(int(id));
}

bool MeridiansAppDelegate::applicationDidFinishLaunching(WUApplication& app,
                                                         const Dictionary& options) {
    app.window().setBackgroundColor(WUColorWorldClockAdditions::worldClockBackgroundColor());
    std::optional<JXURL> url;
    if (auto it = options.find(WUApplicationLaunchOptionsURLKey);
        it != options.end() && it->second.isString())
        url = JXURL::URLWithString(it->second.asString());
    // The launch URL's scheme is not checked, as it never was.
    std::shared_ptr<WorldClockCity> candidate;
    if (!url) {
        candidate = selectedCity();
    } else if (urlIsList(*url)) {
    } else if (urlIsId(*url)) {
        // Returning false here leaves the navigation controller null, which is why opening a URL
        // and preparing a snapshot check for it.
        candidate = cityFromUrl(*url);
        if (!candidate)
            return false; // no stack: the window stays black
    }
    std::shared_ptr<WorldClockCity> pinned;
    // A candidate the list does not hold gives way to the first city. With no cities at all the
    // stack is the list alone.
    if (model_->isCityInList(candidate))
        pinned = candidate;
    else if (!model_->cities().empty())
        pinned = model_->cities().front();

    // The list goes in first, so popping to the root lands on it.
    std::vector<std::shared_ptr<ui::WUViewController>> stack{
        WorldClockListViewController::create(model_)};
    if (pinned)
        stack.push_back(WorldClockCityViewController::create(pinned, model_));
    navigationController_ = std::make_shared<ZUICNavigationController>();
    navigationController_->setViewControllers(std::move(stack), false);
    navigationController_->navigationBarHidden = true;
    navigationDelegate_ = std::make_shared<MRDNavigationControllerDelegate>();
    // Set before the window receives its root controller, so that a showing which follows from
    // that can be reported.
    navigationController_->delegate = navigationDelegate_;
    app.window().setRootViewController(navigationController_);
    // This and the activity calls need the delegate to be owned by a shared_ptr: without one,
    // weak_from_this gives an empty pointer and shared_from_this throws.
    app.setSnapshotDelegate(weak_from_this());
    _createUserActivity();
    return true;
}

// Popping before pushing keeps at most one city page above the list. The navigation controller
// must exist; both callers check it first.
void MeridiansAppDelegate::popToRootAndPush(const std::shared_ptr<WorldClockCity>& city) {
    navigationController_->popToRootViewControllerAnimated(false);
    navigationController_->pushViewController(WorldClockCityViewController::create(city, model_),
                                              false);
}

bool MeridiansAppDelegate::applicationOpenURL(WUApplication&, const JXURL& url,
                                              const std::string&) {
    if (url.scheme() == kScheme && navigationController_) {
        if (urlIsList(url)) {
            MRDLog().notice("Application opening to URL for city list");
            // With the list alone on the stack there is nothing to pop, and the URL still counts
            // as opened.
            if (navigationController_->viewControllers().size() >= 2) {
                MRDLog().notice("Application popping to root view controller (list)");
                navigationController_->popToRootViewControllerAnimated(false);
            }
            return true;
        }
        if (urlIsId(url)) {
            const auto city = cityFromUrl(url);
            MRDLog().notice("Application opening to URL for city = %@", nameOf(city));
            // The city is pushed whether or not the list holds it. A number that gives no city
            // falls through to the error below.
            if (city) {
                MRDLog().notice("Application popping to root and pushing VC for city = %@",
                                nameOf(city));
                popToRootAndPush(city);
                return true;
            }
        }
    }
    MRDLog().error("Application failed to open URL = %@", url.absoluteString());
    return false;
}

// Loads lazily: while no city is held, each call looks in the defaults again. The result refers to
// the member itself, so a caller that must keep the city across setSelectedCity needs a copy.
const std::shared_ptr<WorldClockCity>& MeridiansAppDelegate::selectedCity() {
    if (!selectedCity_) {
        const Value stored = MRDStandardUserDefaults().objectForKey(kSelectedCityKey);
        // The type test keeps an absent key from being taken for a city number.
        if (stored.isNumber() || stored.isString())
            selectedCity_ = WorldClockCity::initWithKTCityIdentifier(
                int(MRDStandardUserDefaults().integerForKey(kSelectedCityKey)));
    }
    return selectedCity_;
}

void MeridiansAppDelegate::setSelectedCity(const std::shared_ptr<WorldClockCity>& city) {
    if (!city) {
        auto defaults = MRDStandardUserDefaults();
        // The stored number has to go together with the member, or the next selectedCity() would
        // read the old city back.
        defaults.removeObjectForKey(kSelectedCityKey);
        defaults.synchronize();
        selectedCity_.reset();
        return;
    }
    // An equal city leaves the object already held in place.
    if (!selectedCity_ || !selectedCity_->isEqual(*city))
        selectedCity_ = city; // written on entering the background
}

void MeridiansAppDelegate::applicationDidEnterBackground(WUApplication&) {
    auto defaults = MRDStandardUserDefaults();
    // The city's number is what gets stored, matching the integer selectedCity() reads back.
    if (selectedCity_)
        defaults.setObject(Value(int64_t(selectedCity_->ktCityId())), kSelectedCityKey);
    else
        defaults.removeObjectForKey(kSelectedCityKey);
    defaults.synchronize();
}

void MeridiansAppDelegate::applicationDidBecomeActive(WUApplication&) {
    _setUserActivityCurrent(true);
}

void MeridiansAppDelegate::applicationWillResignActive(WUApplication&) {
    _setUserActivityCurrent(false);
}

void MeridiansAppDelegate::applicationWillTerminate(WUApplication&) {
    _invalidateUserActivity();
}

bool MeridiansAppDelegate::applicationRunTest(WUApplication& app, const std::string& name,
                                              const Dictionary& options) {
    return MRDPerformanceTests::runTest(*this, app, name, options);
}

bool MeridiansAppDelegate::_showingPeekcardableUI() const {
    return navigationController_ && dynamic_cast<WorldClockCityViewController*>(
                                        navigationController_->visibleViewController());
}

// Adds one to the hour and keeps the minute, while seconds are not among the units asked for:
// 10:25:40 gives 11:25:00. At 23 the hour becomes 24, which is left to the calendar to resolve. If
// it yields no date, the present time is returned.
Date MeridiansAppDelegate::_dateOfNextHour() {
    auto calendar = JXCalendar::currentCalendar();
    JXDateComponents parts =
        calendar->components(JXCalendarUnitEra | JXCalendarUnitYear | JXCalendarUnitMonth |
                                 JXCalendarUnitDay | JXCalendarUnitHour | JXCalendarUnitMinute,
                             hourkit::TMKDate::unmodifiedDate());
    parts.hour = parts.hour.value_or(0) + 1;
    return calendar->dateFromComponents(parts).value_or(hourkit::TMKDate::unmodifiedDate());
}

void MeridiansAppDelegate::prepareForSnapshot(
    std::function<void(const ZUICSnapshotContext&)> completion) {
    prepareForSnapshot(false, std::move(completion));
}

// Whether a city page is showing is taken before anything moves. Without returnToPrimary that
// answer is reported as it stands. With it, a list on screen is replaced by a city page when there
// is a city and a navigation controller, and the context then says so.
void MeridiansAppDelegate::prepareForSnapshot(
    bool returnToPrimary, std::function<void(const ZUICSnapshotContext&)> completion) {
    MRDLog().notice("Application preparing for a snapshot...");
    const bool showingPage = _showingPeekcardableUI();
    bool atPrimary = showingPage;
    if (returnToPrimary) {
        bool success = showingPage;
        if (!showingPage && !model_->cities().empty() && navigationController_) {
            // The remembered city is used only while it is still in the list. Taking the front is
            // valid because the condition above found the list not empty.
            auto city =
                model_->isCityInList(selectedCity()) ? selectedCity() : model_->cities().front();
            MRDLog().notice("Application popping to root VC and pushing city detail VC");
            popToRootAndPush(city);
            success = true;
        }
        MRDLog().notice("Application attempted to return to primary UI (city detail). Success=%d",
                        int(success));
        atPrimary = success;
    }
    // The visible controller is asked for again here because a city page may just have been
    // pushed. Controllers that do not implement the preparation interface are passed over.
    if (navigationController_)
        if (auto* prepared = dynamic_cast<ZHLSnapshotPreparation*>(
                navigationController_->visibleViewController()))
            prepared->prepareForSnapshot();
    ZUICSnapshotContext context;
    context.staleDate = _dateOfNextHour().unixSeconds();
    context.atPeekcardable = atPrimary;
    MRDLog().notice(
        "Application is prepared for a snapshot and reporting back this context: %@",
        "<ZUICSnapshotContext staleDate=" + Date::fromUnix(context.staleDate).iso8601() +
            " atPeekcardableUI=" + (atPrimary ? "1" : "0") + ">");
    if (completion)
        completion(context);
}

// The captured shared_ptr keeps the delegate alive until the task has run. A repeated call leaves
// an existing activity in place.
void MeridiansAppDelegate::_createUserActivity() {
    auto self = shared_from_this();
    activityQueue_->async([self] {
        std::lock_guard lock(self->activityMutex_);
        if (!self->userActivity_)
            self->userActivity_ = std::make_shared<JXUserActivity>(kWorldClockUserActivityType);
    });
}

// The serial queue keeps the order of the calls: a switch requested after launch runs behind the
// creation queued there, and the last request wins. When launch ended early no activity was made,
// and the task does nothing.
void MeridiansAppDelegate::_setUserActivityCurrent(bool current) {
    auto self = shared_from_this();
    activityQueue_->async([self, current] {
        std::lock_guard lock(self->activityMutex_);
        if (!self->userActivity_)
            return;
        if (current)
            self->userActivity_->becomeCurrent();
        else
            self->userActivity_->resignCurrent();
    });
}

// Works on the caller's thread instead of the queue, so the activity is already invalidated on
// return. The mutex keeps it from overlapping a queued task.
void MeridiansAppDelegate::_invalidateUserActivity() {
    std::lock_guard lock(activityMutex_);
    if (userActivity_)
        userActivity_->invalidate();
}

// An empty synchronous task on a serial queue returns only after the tasks queued before it.
// Calling this from the queue itself would deadlock.
void MeridiansAppDelegate::_drainUserActivityQueue() {
    activityQueue_->sync([] {});
}

// Copies the pointer under the lock, so the activity outlives the lock in the caller's hands. It
// is null until the queued creation has run.
std::shared_ptr<JXUserActivity> MeridiansAppDelegate::userActivity() const {
    std::lock_guard lock(activityMutex_);
    return userActivity_;
}

} // namespace meridians
