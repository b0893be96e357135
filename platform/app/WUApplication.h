#pragma once

#include "platform/app/JXURL.h"
#include "platform/app/OTTask.h"
#include "platform/foundation/Value.h"
#include "platform/prefs/UserDefaults.h"
#include "platform/ui/WUTestReporter.h"
#include "platform/ui/WUWindow.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::app {

inline constexpr const char* WUApplicationDidBecomeActiveNotification =
    "WUApplicationDidBecomeActiveNotification";
inline constexpr const char* WUApplicationWillResignActiveNotification =
    "WUApplicationWillResignActiveNotification";
inline constexpr const char* WUApplicationDidEnterBackgroundNotification =
    "WUApplicationDidEnterBackgroundNotification";
inline constexpr const char* WUApplicationWillEnterForegroundNotification =
    "WUApplicationWillEnterForegroundNotification";
inline constexpr const char* WUApplicationSignificantTimeChangeNotification =
    "WUApplicationSignificantTimeChangeNotification";
inline constexpr const char* JXCurrentLocaleDidChangeNotification =
    "JXCurrentLocaleDidChangeNotification";
inline constexpr const char* WUApplicationLaunchOptionsURLKey = "WUApplicationLaunchOptionsURLKey";

enum class WUApplicationState { Active = 0, Inactive = 1, Background = 2 };

class WUApplication;

// What the app hands the host when asked for a snapshot.
struct ZUICSnapshotContext {
    double staleDate = 0; // seconds of the wall clock after which the snapshot is stale
    platform::Dictionary userInfo;
    bool atPeekcardable = false;
};

class WUApplicationDelegate {
public:
    virtual ~WUApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunching(WUApplication&, const platform::Dictionary&) {
        return true;
    }
    virtual void applicationDidBecomeActive(WUApplication&) {}
    virtual void applicationWillResignActive(WUApplication&) {}
    virtual void applicationDidEnterBackground(WUApplication&) {}
    virtual void applicationWillEnterForeground(WUApplication&) {}
    virtual bool applicationOpenURL(WUApplication&, const JXURL&, const std::string& source) {
        return false;
    }
    virtual bool applicationRunTest(WUApplication&, const std::string&,
                                    const platform::Dictionary&) {
        return false;
    }
    // A voice-assistant task: completed, or left uncompleted when it cannot be served.
    virtual void _applicationHandleOrvidTask(WUApplication&, const std::shared_ptr<OTTask>&) {}
};

class WUSnapshotDelegate {
public:
    virtual ~WUSnapshotDelegate() = default;
    // Must call `completion` exactly once.
    virtual void prepareForSnapshot(std::function<void(const ZUICSnapshotContext&)> completion) = 0;
};

// The application object: one window, its state, its delegate, the URLs it opened and the
// tests it ran. Subclasses are principal classes, found by name.
class WUApplication {
public:
    using Factory = std::function<std::unique_ptr<WUApplication>()>;
    using DelegateFactory = std::function<std::shared_ptr<WUApplicationDelegate>()>;

    WUApplication();
    virtual ~WUApplication();
    static WUApplication* sharedApplication();

    static void registerPrincipalClass(const std::string& name, Factory factory);
    static void registerDelegateClass(const std::string& name, DelegateFactory factory);
    // Null for a name never registered ("" is the plain application).
    static std::unique_ptr<WUApplication> makePrincipal(const std::string& name);
    static std::shared_ptr<WUApplicationDelegate> makeDelegate(const std::string& name);

    void setDelegate(std::shared_ptr<WUApplicationDelegate> d) { delegate_ = std::move(d); }
    WUApplicationDelegate* delegate() const { return delegate_.get(); }
    ui::WUWindow& window() { return *window_; }
    const std::shared_ptr<ui::WUWindow>& keyWindow() const { return window_; }
    WUApplicationState applicationState() const { return state_; }

    // Launches (with the URL in the options when given), then becomes active.
    void launch(const std::optional<JXURL>& url = std::nullopt);
    void enterBackground();
    void enterForeground();
    bool openIncomingURL(const JXURL& url, const std::string& source = "");
    void postSignificantTimeChange();
    // The process's locale, as tests and the launcher choose it:
    // JXCurrentLocaleDidChangeNotification follows when it changed.
    static void setCurrentLocale(const std::string& identifier);

    // Outgoing URLs, recorded.
    bool canOpenURL(const JXURL& url);
    void openURL(const JXURL& url, const platform::Dictionary& options,
                 std::function<void(bool)> completion);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    const std::vector<std::string>& queriedURLs() const { return queried_; }

    // Snapshots: asks the delegate and takes the first completion only.
    void setSnapshotDelegate(std::weak_ptr<WUSnapshotDelegate> d) {
        snapshotDelegate_ = std::move(d);
    }
    void requestSnapshot(std::function<void(const ZUICSnapshotContext&)> done);

    // The voice assistant hands the app a task.
    void handleOrvidTask(const std::shared_ptr<OTTask>& task);

    // The test harness runs a test: the delegate's, else the application's own.
    bool runTestFromHarness(const std::string& name, const platform::Dictionary& options = {});
    // The application's own tests: the launch test.
    virtual bool runTest(const std::string& name, const platform::Dictionary& options = {});
    virtual std::string _launchTestName() const { return "Launch"; }
    // A name here keeps the launch test running past the launch, until the app finishes it.
    virtual std::string _extendLaunchTest() const { return ""; }
    bool isRunningTest(const std::string& name) const { return running_ == name; }
    void startedTest(const std::string& name);
    void finishedTest(const std::string& name, const platform::Dictionary& extra = {});
    void failedTest(const std::string& name, const std::string& failure = "");
    struct TestEvent {
        std::string what; // "started", "finished", "failed"
        std::string name;
        std::string detail; // the failure, or the name a launch test is extended by
        platform::Dictionary extraResults;
        bool operator==(const TestEvent&) const = default;
    };
    const std::vector<TestEvent>& testEvents() const { return testEvents_; }

    bool isRunningInStoreDemoMode = false;
    bool shouldMakeUIForDefaultPNG = false;
    std::string bundleIdentifier = "com.velbin.app";
    // The app's defaults: the domain of its bundle identifier.
    platform::prefs::UserDefaults standardUserDefaults() const {
        return platform::prefs::UserDefaults(bundleIdentifier);
    }
    ui::WUColor primaryApplicationColor = ui::WUColor::rgb(255, 149, 0);
    ui::Rect statusBarFrame() const;
    int userInterfaceLayoutDirection() const;
    void setUserInterfaceLayoutDirection(int direction);

private:
    void post(const char* name);

    std::shared_ptr<WUApplicationDelegate> delegate_;
    std::shared_ptr<ui::WUWindow> window_;
    WUApplicationState state_ = WUApplicationState::Inactive;
    bool launched_ = false;
    std::vector<std::string> opened_;
    std::vector<std::string> queried_;
    std::weak_ptr<WUSnapshotDelegate> snapshotDelegate_;
    std::string running_;
    std::vector<TestEvent> testEvents_;
    std::unique_ptr<ui::WUTestReporter> reporter_;
};

// kdebug_trace(code, 0, 0, 0, 0): the codes a process traced, in order.
int kdebug_trace(uint32_t code, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4);
std::vector<uint32_t> recordedTraceCodes();
void clearRecordedTraceCodes();

} // namespace platform::app
