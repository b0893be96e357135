#include "SampleApp.h"
#include "platform/app/WUApplication.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/notify/NotificationCenter.h"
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
        std::string _launchTestName() const override { return "RingsDisplayedAfterLaunch"; }
    };
    WUApplication::registerPrincipalClass("SampleRingkeeper",
                                          [] { return std::make_unique<Ringkeeper>(); });
    EXPECT_FALSE(WUApplication::makePrincipal("NoSuchApplication"));
    auto app = WUApplication::makePrincipal("SampleRingkeeper");
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->runTest("RingsDisplayedAfterLaunch"));
    EXPECT_FALSE(app->runTest("Unknown"));
    ASSERT_EQ(app->testEvents().size(), 2u);
    EXPECT_EQ(app->testEvents()[0].what, "started");
    EXPECT_EQ(app->testEvents()[1].what, "finished");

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
