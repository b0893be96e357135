/*
 * Runs one application: its window, its moves between active, inactive and background, and a
 * record of the URLs and tests that went through it. At each change the new state is stored first,
 * then the delegate is told, then the notification goes out, so both find the state already
 * changed. Factories and trace codes sit in one process-wide registry behind a mutex.
 */
#include "platform/app/WUApplication.h"

#include "platform/foundation/JXLocale.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUScreen.h"

#include <mutex>

namespace platform::app {

namespace {

WUApplication* shared = nullptr;

struct Registry {
    std::mutex mutex;
    std::map<std::string, WUApplication::Factory> principals;
    std::map<std::string, WUApplication::DelegateFactory> delegates;
    std::vector<uint32_t> traces;
};

// Built on the first call, so classes can be registered from static initializers in whatever order
// those run.
Registry& registry() {
    static Registry r;
    return r;
}

// The status bar's band at the top of the screen.
constexpr double kStatusBarHeight = 18;

// The toolkit's built-in tests report to the application.
class ApplicationReporter final : public ui::WUTestReporter {
public:
    explicit ApplicationReporter(WUApplication& app) : app_(app) {}
    void reportStarted(const std::string& name) override { app_.startedTest(name); }
    void reportFinished(const std::string& name) override { app_.finishedTest(name); }
    void reportFailed(const std::string& name, const std::string& failure) override {
        app_.failedTest(name, failure);
    }

private:
    WUApplication& app_;
};

} // namespace

// The shared pointer is set here, in the base, so a subclass constructor can already reach
// sharedApplication().
WUApplication::WUApplication()
    : window_(std::make_shared<ui::WUWindow>(ui::WUScreen::bounds())),
      reporter_(std::make_unique<ApplicationReporter>(*this)) {
    shared = this;
    ui::WUTestReporter::setShared(reporter_.get());
}

// Both globals are let go only if they still point here, since a newer application may have
// replaced them. reporter_ is destroyed after this body, so its pointer must be withdrawn first.
WUApplication::~WUApplication() {
    if (shared == this)
        shared = nullptr;
    if (ui::WUTestReporter::shared() == reporter_.get())
        ui::WUTestReporter::setShared(nullptr);
}

WUApplication* WUApplication::sharedApplication() {
    return shared;
}

void WUApplication::registerPrincipalClass(const std::string& name, Factory factory) {
    std::lock_guard lock(registry().mutex);
    registry().principals[name] = std::move(factory);
}

void WUApplication::registerDelegateClass(const std::string& name, DelegateFactory factory) {
    std::lock_guard lock(registry().mutex);
    registry().delegates[name] = std::move(factory);
}

// The empty name and "WUApplication" are answered before the registry is looked at, so a class
// registered under either is never made.
std::unique_ptr<WUApplication> WUApplication::makePrincipal(const std::string& name) {
    if (name.empty() || name == "WUApplication")
        return std::make_unique<WUApplication>();
    Factory f;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().principals.find(name);
        if (it == registry().principals.end())
            return nullptr;
        // Copied so that the factory runs with the mutex released: one that registers a class or
        // calls kdebug_trace would otherwise lock a mutex its own thread holds.
        f = it->second;
    }
    return f();
}

std::shared_ptr<WUApplicationDelegate> WUApplication::makeDelegate(const std::string& name) {
    DelegateFactory f;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().delegates.find(name);
        if (it == registry().delegates.end())
            return nullptr;
        f = it->second;
    }
    return f();
}

void WUApplication::post(const char* name) {
    platform::notify::NotificationCenter::defaultCenter().post(name);
}

void WUApplication::launch(const std::optional<JXURL>& url) {
    if (launched_)
        return;
    // Set before the delegate runs, so a launch called from within it returns at once.
    launched_ = true;
    platform::Dictionary options;
    if (url)
        options[WUApplicationLaunchOptionsURLKey] = platform::Value(url->absoluteString());
    if (delegate_)
        delegate_->applicationDidFinishLaunching(*this, options);
    // Laid out after the delegate has had its chance to fill the window, and before it hears that
    // the app is active.
    window_->layoutIfNeeded();
    state_ = WUApplicationState::Active;
    if (delegate_)
        delegate_->applicationDidBecomeActive(*this);
    post(WUApplicationDidBecomeActiveNotification);
}

void WUApplication::enterBackground() {
    if (state_ == WUApplicationState::Background)
        return;
    // An active app passes through Inactive on the way. One not yet launched is Inactive already
    // and gets only the background step.
    if (state_ == WUApplicationState::Active) {
        state_ = WUApplicationState::Inactive;
        if (delegate_)
            delegate_->applicationWillResignActive(*this);
        post(WUApplicationWillResignActiveNotification);
    }
    state_ = WUApplicationState::Background;
    if (delegate_)
        delegate_->applicationDidEnterBackground(*this);
    post(WUApplicationDidEnterBackgroundNotification);
}

void WUApplication::enterForeground() {
    if (state_ != WUApplicationState::Background)
        return;
    // Coming back takes two steps: the delegate finds the app Inactive in the first call and
    // Active in the second.
    state_ = WUApplicationState::Inactive;
    if (delegate_)
        delegate_->applicationWillEnterForeground(*this);
    post(WUApplicationWillEnterForegroundNotification);
    state_ = WUApplicationState::Active;
    if (delegate_)
        delegate_->applicationDidBecomeActive(*this);
    post(WUApplicationDidBecomeActiveNotification);
}

bool WUApplication::openIncomingURL(const JXURL& url, const std::string& source) {
    return delegate_ && delegate_->applicationOpenURL(*this, url, source);
}

void WUApplication::postSignificantTimeChange() {
    post(WUApplicationSignificantTimeChangeNotification);
}

void WUApplication::setCurrentLocale(const std::string& identifier) {
    // This method is static and post is not, so the center is called directly.
    if (platform::JXLocale::setCurrentLocaleIdentifier(identifier))
        platform::notify::NotificationCenter::defaultCenter().post(
            JXCurrentLocaleDidChangeNotification);
}

bool WUApplication::canOpenURL(const JXURL& url) {
    queried_.push_back(url.absoluteString());
    return !url.scheme().empty();
}

// Only records the URL. The completion runs before this returns, with true whatever the URL is.
void WUApplication::openURL(const JXURL& url, const platform::Dictionary&,
                            std::function<void(bool)> completion) {
    opened_.push_back(url.absoluteString());
    if (completion)
        completion(true);
}

// If the delegate is gone, done is not called at all.
void WUApplication::requestSnapshot(std::function<void(const ZUICSnapshotContext&)> done) {
    auto d = snapshotDelegate_.lock();
    if (!d)
        return;
    // Shared because the completion may be copied or kept past this call, and every copy must see
    // the same flag. It is set before done runs, so an answer given from inside done is dropped
    // too.
    auto called = std::make_shared<bool>(false);
    d->prepareForSnapshot([called, done](const ZUICSnapshotContext& c) {
        if (*called)
            return; // a second answer is not a second snapshot
        *called = true;
        if (done)
            done(c);
    });
}

void WUApplication::handleOrvidTask(const std::shared_ptr<OTTask>& task) {
    if (task && delegate_)
        delegate_->_applicationHandleOrvidTask(*this, task);
}

bool WUApplication::runTestFromHarness(const std::string& name,
                                       const platform::Dictionary& options) {
    if (delegate_ && delegate_->applicationRunTest(*this, name, options))
        return true;
    return runTest(name, options);
}

bool WUApplication::runTest(const std::string& name, const platform::Dictionary&) {
    if (name != _launchTestName())
        return false;
    running_ = name;
    // With "Feed" as the extension, the started event carries "Feed" and the test stays running
    // until finishedTest gets its name. With none, started and finished are both recorded in this
    // call.
    const std::string extension = _extendLaunchTest();
    testEvents_.push_back({"started", name, extension, {}});
    if (extension.empty())
        finishedTest(name);
    return true;
}

void WUApplication::startedTest(const std::string& name) {
    running_ = name;
    testEvents_.push_back({"started", name, "", {}});
}

void WUApplication::finishedTest(const std::string& name, const platform::Dictionary& extra) {
    // One slot holds the running name: if A starts and then B, finishing A leaves B running,
    // though the event is recorded either way.
    if (running_ == name)
        running_.clear();
    testEvents_.push_back({"finished", name, "", extra});
}

void WUApplication::failedTest(const std::string& name, const std::string& failure) {
    if (running_ == name)
        running_.clear();
    testEvents_.push_back({"failed", name, failure, {}});
}

ui::Rect WUApplication::statusBarFrame() const {
    return ui::makeRect(0, 0, ui::WUScreen::bounds().size.width, kStatusBarHeight);
}

int WUApplication::userInterfaceLayoutDirection() const {
    return static_cast<int>(ui::WUView::userInterfaceLayoutDirection());
}

// Only 1 means right to left; any other value is left to right. The setting is static in WUView,
// so it does not belong to one application.
void WUApplication::setUserInterfaceLayoutDirection(int direction) {
    ui::WUView::setUserInterfaceLayoutDirection(
        direction == 1 ? ui::WULayoutDirection::RightToLeft : ui::WULayoutDirection::LeftToRight);
}

// Only the code is kept; the four arguments are dropped. Codes pile up until
// clearRecordedTraceCodes.
int kdebug_trace(uint32_t code, uint64_t, uint64_t, uint64_t, uint64_t) {
    std::lock_guard lock(registry().mutex);
    registry().traces.push_back(code);
    return 0;
}

std::vector<uint32_t> recordedTraceCodes() {
    std::lock_guard lock(registry().mutex);
    return registry().traces;
}

void clearRecordedTraceCodes() {
    std::lock_guard lock(registry().mutex);
    registry().traces.clear();
}

} // namespace platform::app
