#include "SampleApp.h"
#include "platform/app/JXUserActivity.h"
#include "platform/app/OTShowActivityRequest.h"
#include "platform/app/OVOrvidRequestSucceededResponse.h"
#include "platform/app/UIDriver.h"
#include "platform/app/WUApplication.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/JXLocale.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/ui/WUScrollView.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace platform::app;

namespace {

// Writes every application notification it hears, in order.
struct NotificationLog {
    std::vector<std::string> names;
    std::vector<platform::notify::NotificationCenter::Token> tokens;

    NotificationLog() {
        auto& center = platform::notify::NotificationCenter::defaultCenter();
        for (const char* n :
             {WUApplicationDidBecomeActiveNotification, WUApplicationWillResignActiveNotification,
              WUApplicationDidEnterBackgroundNotification,
              WUApplicationWillEnterForegroundNotification})
            tokens.push_back(center.addObserver(n, [this, n](const auto&) { names.push_back(n); }));
    }
    ~NotificationLog() {
        for (auto t : tokens)
            platform::notify::NotificationCenter::defaultCenter().removeObserver(t);
    }
};

struct Host {
    WUApplication app;
    std::shared_ptr<sample::SampleDelegate> delegate = std::make_shared<sample::SampleDelegate>();
    Host() { app.setDelegate(delegate); }
};

} // namespace

TEST(WUApplicationHost, StatesAndNotificationsComeInOrder) {
    NotificationLog heard;
    Host h;
    h.app.launch();
    EXPECT_EQ(h.app.applicationState(), WUApplicationState::Active);
    h.app.enterBackground();
    EXPECT_EQ(h.app.applicationState(), WUApplicationState::Background);
    h.app.enterBackground(); // already there: nothing more
    h.app.enterForeground();
    EXPECT_EQ(
        h.delegate->log,
        (std::vector<std::string>{"didFinishLaunching", "didBecomeActive", "willResignActive",
                                  "didEnterBackground", "willEnterForeground", "didBecomeActive"}));
    EXPECT_EQ(heard.names, (std::vector<std::string>{WUApplicationDidBecomeActiveNotification,
                                                     WUApplicationWillResignActiveNotification,
                                                     WUApplicationDidEnterBackgroundNotification,
                                                     WUApplicationWillEnterForegroundNotification,
                                                     WUApplicationDidBecomeActiveNotification}));
    EXPECT_EQ(WUApplication::sharedApplication(), &h.app);
}

TEST(WUApplicationHost, LaunchURLAndURLsWhileRunning) {
    Host h;
    h.app.launch(JXURL::URLWithString("sample://today"));
    EXPECT_EQ(h.delegate->log.at(0), "didFinishLaunching sample://today");
    EXPECT_TRUE(h.app.openIncomingURL(*JXURL::URLWithString("sample://today?x=1")));
    EXPECT_FALSE(h.app.openIncomingURL(*JXURL::URLWithString("sample://elsewhere")));
    EXPECT_EQ(h.delegate->log.back(), "openURL elsewhere");

    bool opened = false;
    EXPECT_TRUE(h.app.canOpenURL(*JXURL::URLWithString("StridelogApp://")));
    h.app.openURL(*JXURL::URLWithString("StridelogApp://"), {}, [&](bool ok) { opened = ok; });
    EXPECT_TRUE(opened);
    EXPECT_EQ(h.app.queriedURLs(), std::vector<std::string>{"StridelogApp://"});
    EXPECT_EQ(h.app.openedURLs(), std::vector<std::string>{"StridelogApp://"});
}

TEST(WUApplicationHost, TheSnapshotCompletionCountsOnce) {
    struct Twice : WUSnapshotDelegate {
        void prepareForSnapshot(std::function<void(const ZUICSnapshotContext&)> done) override {
            ZUICSnapshotContext c;
            c.staleDate = 480;
            done(c);
            done(c);
        }
    };
    Host h;
    auto d = std::make_shared<Twice>();
    h.app.setSnapshotDelegate(d);
    std::vector<double> answers;
    h.app.requestSnapshot([&](const ZUICSnapshotContext& c) { answers.push_back(c.staleDate); });
    EXPECT_EQ(answers, std::vector<double>{480});
}

TEST(WUApplicationHost, PrincipalClassesByNameTheLaunchTestAndTraces) {
    struct Ringkeeper : WUApplication {
        std::string _extendLaunchTest() const override { return "RingsDisplayedAfterLaunch"; }
    };
    WUApplication::registerPrincipalClass("SampleRingkeeper",
                                          [] { return std::make_unique<Ringkeeper>(); });
    EXPECT_FALSE(WUApplication::makePrincipal("NoSuchApplication"));
    auto plain = WUApplication::makePrincipal("");
    EXPECT_TRUE(plain->runTestFromHarness("Launch"));
    EXPECT_EQ(plain->testEvents(),
              (std::vector<WUApplication::TestEvent>{{"started", "Launch", "", {}},
                                                     {"finished", "Launch", "", {}}}));
    plain.reset();

    auto app = WUApplication::makePrincipal("SampleRingkeeper");
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->runTestFromHarness(app->_launchTestName()));
    EXPECT_FALSE(app->runTestFromHarness("Unknown"));
    // Extended: the launch test lasts until the app says the rings are drawn.
    EXPECT_TRUE(app->isRunningTest("Launch"));
    ASSERT_EQ(app->testEvents().size(), 1u);
    EXPECT_EQ(app->testEvents()[0].detail, "RingsDisplayedAfterLaunch");
    app->finishedTest("Launch", {{"frames", platform::Value(3)}});
    EXPECT_FALSE(app->isRunningTest("Launch"));
    ASSERT_EQ(app->testEvents().size(), 2u);
    EXPECT_EQ(app->testEvents()[1].what, "finished");
    EXPECT_EQ(app->testEvents()[1].extraResults.at("frames").asInt(), 3);

    clearRecordedTraceCodes();
    kdebug_trace(0x2BBD0004, 0, 0, 0, 0);
    kdebug_trace(0x2BBD0008, 0, 0, 0, 0);
    EXPECT_EQ(recordedTraceCodes(), (std::vector<uint32_t>{0x2BBD0004, 0x2BBD0008}));
}

TEST(WUApplicationHost, UserDefaultsLiveInTheBundleIdentifiersDomain) {
    testsupport::TempDir dir{"app-defaults"};
    const std::string root = dir.path() + "/root";
    ASSERT_TRUE(platform::createFreshDeviceRoot(root));
    platform::setDeviceRoot(root);
    WUApplication app;
    app.bundleIdentifier = "com.velbin.sample";
    auto defaults = app.standardUserDefaults();
    defaults.setObject(platform::Value("Paris"), "SelectedCity");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(platform::prefs::UserDefaults("com.velbin.sample").stringForKey("SelectedCity"),
              "Paris");
    EXPECT_FALSE(platform::prefs::UserDefaults("com.velbin.other").stringForKey("SelectedCity"));
}

TEST(WUApplicationHost, TheHarnessAsksTheDelegateFirstThenTheApplication) {
    // As an app whose delegate hands unknown names to the application's own tests.
    struct Forwarding : WUApplicationDelegate {
        std::vector<std::string> asked;
        bool applicationRunTest(WUApplication& app, const std::string& name,
                                const platform::Dictionary& options) override {
            asked.push_back(name);
            if (name == "ScrollList")
                return true;
            return app.runTest(name, options);
        }
    };
    WUApplication app;
    auto d = std::make_shared<Forwarding>();
    app.setDelegate(d);
    EXPECT_TRUE(app.runTestFromHarness("ScrollList"));
    EXPECT_TRUE(app.runTestFromHarness("Launch"));
    EXPECT_FALSE(app.runTestFromHarness("Nothing"));
    EXPECT_EQ(d->asked, (std::vector<std::string>{"ScrollList", "Launch", "Nothing"}));
    EXPECT_EQ(app.testEvents().size(), 2u); // the launch test once, started and finished
}

TEST(WUApplicationHost, BothScrollTestsRunOnTheDisplayLinkAndReport) {
    auto clock = platform::Clock::installManual();
    struct Offsets : platform::ui::WUScrollViewDelegate {
        std::vector<double> y;
        void scrollViewDidScroll(platform::ui::WUScrollView& v) override {
            y.push_back(v.contentOffset().y);
        }
    };
    struct Case {
        const char* name;
        bool downOnly;
        double contentHeight;
        int tops;    // times the offset came back to the top
        int bottoms; // times it reached the bottom
        const char* outcome;
    } cases[] = {
        {"to bottom", true, 500, 2, 2, "finished"},
        {"down and up", false, 500, 2, 2, "finished"},
        {"nothing to scroll", true, 80, 0, 0, "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WUApplication app;
        UIDriver driver(app, clock.get());
        auto view =
            std::make_shared<platform::ui::WUScrollView>(platform::ui::makeRect(0, 0, 100, 100));
        view->contentSize = {100, c.contentHeight};
        auto offsets = std::make_shared<Offsets>();
        view->delegate = offsets;
        app.window().addSubview(view);
        if (c.downOnly)
            view->_performScrollTestToBottom(c.name, 2, 25);
        else
            view->_performScrollTest(c.name, 2, 25);
        EXPECT_EQ(app.isRunningTest(c.name), c.contentHeight > 100);
        for (int frame = 0; frame < 200; ++frame) // the clock moves a frame at a time
            driver.advance(1.0 / 60 + 1e-6);
        EXPECT_FALSE(app.isRunningTest(c.name));
        ASSERT_EQ(app.testEvents().size(), 2u);
        EXPECT_EQ(app.testEvents()[0].what, "started");
        EXPECT_EQ(app.testEvents()[1].what, c.outcome);
        EXPECT_EQ(std::count(offsets->y.begin(), offsets->y.end(), 0.0), c.tops);
        EXPECT_EQ(std::count(offsets->y.begin(), offsets->y.end(), 400.0), c.bottoms);
        for (size_t i = 1; i < offsets->y.size(); ++i) {
            const double step = std::abs(offsets->y[i] - offsets->y[i - 1]);
            EXPECT_TRUE(step == 25 || (c.downOnly && step == 400)) << i << ": " << step;
        }
    }
}

TEST(WUApplicationHost, AVoiceTaskIsCompletedOnceOrLeftUnanswered) {
    struct Assistant : WUApplicationDelegate {
        void _applicationHandleOrvidTask(WUApplication&,
                                         const std::shared_ptr<OTTask>& task) override {
            auto show = std::dynamic_pointer_cast<OTShowActivityRequest>(task->request());
            if (!show)
                return;
            shownView = show->view();
            task->completeWithResponse(OVOrvidRequestSucceededResponse::_initWithRequest(show));
        }
        int shownView = -1;
    };
    struct OtherRequest : OTRequest {
        std::string className() const override { return "OtherRequest"; }
    };
    WUApplication app;
    auto assistant = std::make_shared<Assistant>();
    app.setDelegate(assistant);
    std::vector<std::string> answers;
    auto answer = [&](const std::shared_ptr<OTResponse>& r) { answers.push_back(r->className()); };
    auto show = std::make_shared<OTTask>(std::make_shared<OTShowActivityRequest>(1, 0), answer);
    auto other = std::make_shared<OTTask>(std::make_shared<OtherRequest>(), answer);
    app.handleOrvidTask(show);
    app.handleOrvidTask(other);
    EXPECT_EQ(assistant->shownView, 1);
    EXPECT_EQ(answers, std::vector<std::string>{"OVOrvidRequestSucceededResponse"});
    EXPECT_EQ(show->response()->request(), show->request());
    EXPECT_FALSE(other->isCompleted());
    EXPECT_FALSE(show->completeWithResponse(
        OVOrvidRequestSucceededResponse::_initWithRequest(show->request())));
    EXPECT_EQ(answers.size(), 1u);
}

TEST(JXUserActivity, OneIsCurrentAtATimeAndEveryCallIsRecorded) {
    JXUserActivity::clearRecordedEvents();
    {
        JXUserActivity rings("com.velbin.activity.rings");
        JXUserActivity clock("com.velbin.clock.worldclock");
        rings.becomeCurrent();
        clock.becomeCurrent();
        EXPECT_FALSE(rings.isCurrent());
        EXPECT_EQ(JXUserActivity::currentActivityType(), "com.velbin.clock.worldclock");
        rings.resignCurrent(); // not current: nothing changes
        EXPECT_TRUE(clock.isCurrent());
        clock.invalidate();
        clock.becomeCurrent(); // invalid for good
        EXPECT_FALSE(clock.isCurrent());
        rings.becomeCurrent();
    }
    EXPECT_EQ(JXUserActivity::currentActivityType(), ""); // gone with its object
    using E = JXUserActivity::Event;
    EXPECT_EQ(JXUserActivity::recordedEvents(),
              (std::vector<E>{{"becomeCurrent", "com.velbin.activity.rings"},
                              {"becomeCurrent", "com.velbin.clock.worldclock"},
                              {"resignCurrent", "com.velbin.activity.rings"},
                              {"invalidate", "com.velbin.clock.worldclock"},
                              {"becomeCurrent", "com.velbin.clock.worldclock"},
                              {"becomeCurrent", "com.velbin.activity.rings"}}));
}

TEST(WUApplicationHost, ALocaleChangeIsPostedOncePerChange) {
    int posts = 0;
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    const auto token =
        center.addObserver(JXCurrentLocaleDidChangeNotification, [&](const auto&) { ++posts; });
    WUApplication::setCurrentLocale("de_DE");
    WUApplication::setCurrentLocale("de_DE");
    EXPECT_EQ(platform::JXLocale::currentLocaleIdentifier(), "de_DE");
    WUApplication::setCurrentLocale("en_US");
    EXPECT_EQ(posts, 2);
    center.removeObserver(token);
    platform::JXLocale::resetForTesting();
}
