#include "MeridiansAppFixture.h"
#include "platform/app/JXUserActivity.h"

#include <gtest/gtest.h>

using namespace meridians;
using namespace cityfixture;
using platform::app::JXURL;
using platform::app::JXUserActivity;
using platform::app::ZUICSnapshotContext;

namespace {
using Stack = std::vector<std::string>;
class AppShellTest : public MeridiansAppFixture {};
} // namespace

TEST_F(AppShellTest, LaunchPicksThePageFromTheURLOrTheRememberedCity) {
    struct Case {
        const char* name;
        std::vector<int> list;
        int remembered; // 0: none
        std::string url;
        bool launched;
        Stack stack;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, 0, "", true, {"list"}},
        {"remembered city listed", {kLondon, kTokyo}, kTokyo, "", true, {"list", "10"}},
        {"remembered city gone", {kLondon, kTokyo}, kSydney, "", true, {"list", "9"}},
        {"list URL", {kLondon, kTokyo}, kTokyo, "mrd://list", true, {"list", "9"}},
        {"id URL", {kLondon, kTokyo}, 0, "mrd://id/10", true, {"list", "10"}},
        {"id URL, leading digits", {kLondon, kTokyo}, 0, "mrd://id/10/34", true, {"list", "10"}},
        {"id URL, city not listed", {kLondon, kTokyo}, 0, "mrd://id/12", true, {"list", "9"}},
        {"other scheme, unchecked", {kLondon, kTokyo}, 0, "other://id/10", true, {"list", "10"}},
        {"id URL, no number", {kLondon}, 0, "mrd://id/", false, {}},
        {"id URL, letters", {kLondon}, 0, "mrd://id/abc", false, {}},
        {"id URL, unknown number", {kLondon}, 0, "mrd://id/999", false, {}},
        {"id URL, huge number", {kLondon}, 0, "mrd://id/99999999999999999999", false, {}},
    };
    for (const Case& c : cases) {
        setList(c.list);
        if (c.remembered)
            remember(c.remembered);
        else // what another writer may have left: no city
            meridians::MRDStandardUserDefaults().setObject(platform::Value(std::string("abc")),
                                                           kSelectedCityKey);
        EXPECT_EQ(launch(c.url), c.launched) << c.name;
        EXPECT_EQ(stack(), c.stack) << c.name;
        if (!c.launched) {
            EXPECT_FALSE(app->window().rootViewController()) << c.name;
        }
        meridians::MRDStandardUserDefaults().removeObjectForKey(kSelectedCityKey);
    }
}

TEST_F(AppShellTest, OpeningURLs) {
    setList({kLondon, kTokyo});
    launch();
    struct Case {
        std::string url;
        bool handled;
        Stack stack;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"mrd://list",
         true,
         {"list"},
         {"Application opening to URL for city list",
          "Application popping to root view controller (list)"}},
        {"mrd://list", true, {"list"}, {"Application opening to URL for city list"}},
        {"mrd://id/10",
         true,
         {"list", "10"},
         {"Application opening to URL for city = <private>",
          "Application popping to root and pushing VC for city = <private>"}},
        {"mrd://id/",
         false,
         {"list", "10"},
         {"Application opening to URL for city = <private>",
          "Application failed to open URL = <private>"}},
        {"http://list", false, {"list", "10"}, {"Application failed to open URL = <private>"}},
        {"mrd://elsewhere/10",
         false,
         {"list", "10"},
         {"Application failed to open URL = <private>"}},
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_EQ(driver->openURL(c.url), c.handled) << c.url;
        EXPECT_EQ(stack(), c.stack) << c.url;
        EXPECT_EQ(lines, c.lines) << c.url;
    }
}

TEST_F(AppShellTest, SnapshotsAreStaleAnHourOnAndReturnToTheCityPageWhenAsked) {
    setWall(kNoonUTC + 11 * 3600 + 30 * 60 + 15); // 23:30:15
    setList({kLondon, kTokyo});
    launch("mrd://list");
    driver->openURL("mrd://list");
    ASSERT_EQ(stack(), (Stack{"list"}));

    std::optional<ZUICSnapshotContext> context;
    auto take = [&](bool returnToPrimary) {
        context.reset();
        delegate->prepareForSnapshot(returnToPrimary, [&](const ZUICSnapshotContext& c) {
            EXPECT_FALSE(context) << "completed twice";
            context = c;
        });
        ASSERT_TRUE(context);
    };
    take(false);
    EXPECT_EQ(context->staleDate, kNoonUTC + 12 * 3600 + 30 * 60); // 00:30:00 the next day
    EXPECT_FALSE(context->atPeekcardable);
    EXPECT_EQ(stack(), (Stack{"list"}));
    EXPECT_TRUE(list().preparedForSnapshot());

    take(true); // pushes the first city
    EXPECT_TRUE(context->atPeekcardable);
    EXPECT_EQ(stack(), (Stack{"list", "9"}));
    lines.clear();
    take(true); // a page shows: nothing moves
    EXPECT_TRUE(context->atPeekcardable);
    EXPECT_EQ(stack(), (Stack{"list", "9"}));
    EXPECT_EQ(lines[1], "Application attempted to return to primary UI (city detail). Success=1");

    setList({});
    model->reloadCities();
    lines.clear();
    take(true);
    EXPECT_FALSE(context->atPeekcardable);
    EXPECT_EQ(lines[1], "Application attempted to return to primary UI (city detail). Success=0");
}

TEST_F(AppShellTest, TheRememberedCityIsWrittenOnlyOnEnteringTheBackground) {
    setList({kLondon, kTokyo});
    launch();
    auto stored = [] {
        return meridians::MRDStandardUserDefaults().objectForKey(kSelectedCityKey);
    };
    auto tokyo = platform::kronlet::WorldClockCity::initWithKTCityIdentifier(kTokyo);
    delegate->setSelectedCity(tokyo);
    delegate->setSelectedCity(platform::kronlet::WorldClockCity::initWithKTCityIdentifier(kTokyo));
    EXPECT_EQ(delegate->selectedCity(), tokyo); // an equal city keeps the object
    EXPECT_TRUE(stored().isNull());
    driver->background();
    EXPECT_EQ(stored().asInt(), kTokyo);
    delegate->setSelectedCity(nullptr);
    EXPECT_TRUE(stored().isNull());
    EXPECT_FALSE(delegate->selectedCity());
}

TEST_F(AppShellTest, TheUserActivityRunsInOrderAndEndsOnTermination) {
    JXUserActivity::clearRecordedEvents();
    setList({kLondon});
    app = nullptr;
    launch();
    delegate->applicationDidBecomeActive(*app);
    delegate->applicationWillResignActive(*app);
    delegate->applicationDidBecomeActive(*app);
    delegate->_drainUserActivityQueue();
    delegate->applicationWillTerminate(*app);
    const std::string type = "com.velbin.clock.worldclock";
    EXPECT_EQ(JXUserActivity::recordedEvents(),
              (std::vector<JXUserActivity::Event>{{"becomeCurrent", type},
                                                  {"resignCurrent", type},
                                                  {"becomeCurrent", type},
                                                  {"invalidate", type}}));
    EXPECT_FALSE(delegate->userActivity()->isValid());
}
