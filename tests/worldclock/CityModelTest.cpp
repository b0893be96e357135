/*
 * Follows the city list from the stored preferences to the manager's clients. Most tests store a
 * list with setList, build their own MRDCityListManager, and compare what a recording client heard
 * with the cities and per-city caches the manager then holds. A stored change reaches the manager
 * through a first client, reloadCities, a foreground notification or another process's edit. Work
 * that hops to the main queue shows only after drainMain. Two tests build WorldClockFlatCity
 * directly, to check day offsets and strings without a list.
 */
#include "WorldClockFixture.h"
#include "platform/app/WUApplication.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "worldclock/MRDCityListManager.h"
#include "worldclock/MRDUserDefaults.h"
#include "worldclock/ZHLPerformanceTestFile.h"
#include "worldclock/ZHLWorldCitiesChangedListener.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace meridians;
using namespace cityfixture;
using platform::Date;

namespace {

// Writes down what the model tells it; `onTick` looks at the model while it is told.
class RecordingClient : public MRDCityListManagerClientProtocol {
public:
    void citiesDidHandleTimeUpdate() override {
        heard.push_back("time");
        // Calling an empty std::function throws, and most tests leave onTick unset.
        if (onTick)
            onTick();
    }
    void citiesDidHandleSignificantTimeChange() override { heard.push_back("significant"); }
    void citiesDidHandleLocaleChange() override { heard.push_back("locale"); }
    // Both flags go into one string, so a single comparison of `heard` checks the number of calls,
    // their order and their arguments. A first load of an unchanged, filled list reads "reloaded
    // same full".
    void citiesReloadedDidMutate(bool mutated, bool isEmpty) override {
        heard.push_back(std::string("reloaded ") + (mutated ? "mutated" : "same") +
                        (isEmpty ? " empty" : " full"));
    }
    std::vector<std::string> heard;
    std::function<void()> onTick;
};

// Keeps the order and any duplicates, so comparing the result also checks the order of the cities.
std::vector<int> idsOf(const MRDCityListManager& m) {
    std::vector<int> ids;
    for (const auto& c : m.cities())
        ids.push_back(c->ktCityId());
    return ids;
}

class CityModelTest : public WorldClockFixture {
protected:
    // The fixture owns this client. The manager must not keep its clients alive, as
    // AClientThatWentAwayDoesNotCountAsTheFirst shows. Tests that loop over cases make a recorder
    // for each round instead, so that no entries carry over.
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
};

} // namespace

// A manager already holds the stored list when create() returns, so the first client's reload
// finds {Tokyo, London} unchanged and reports "same". An empty list that is set up reports
// "mutated" even when nothing changed. A later client is told "mutated" in both cases, because the
// list is new to it, and the earlier client hears nothing more.
TEST_F(CityModelTest, TheFirstClientReloadsAndALaterOneIsToldWithoutAReload) {
    struct Case {
        std::vector<int> list;
        std::string first;
    };
    for (const Case& c :
         {Case{{kTokyo, kLondon}, "reloaded same full"}, Case{{}, "reloaded mutated empty"}}) {
        setList(c.list);
        auto manager = MRDCityListManager::create();
        auto first = std::make_shared<RecordingClient>();
        manager->addClient(first);
        EXPECT_EQ(first->heard, std::vector<std::string>{c.first});

        auto second = std::make_shared<RecordingClient>();
        manager->addClient(second);
        // Still the one entry from its own arrival: adding a second client is not broadcast to the
        // first.
        EXPECT_EQ(first->heard.size(), 1u);
        EXPECT_EQ(second->heard,
                  std::vector<std::string>{c.list.empty() ? "reloaded mutated empty"
                                                          : "reloaded mutated full"});
    }
}

TEST_F(CityModelTest, AClientThatWentAwayDoesNotCountAsTheFirst) {
    setList({kTokyo});
    auto manager = MRDCityListManager::create();
    auto gone = std::make_shared<RecordingClient>();
    manager->addClient(gone);
    // This drops the only strong reference the test holds. If the manager kept one of its own, the
    // next client would count as the second and no reload would happen.
    gone.reset();
    // Stored while no client is alive, so without a reload the ids below would still be Tokyo
    // alone.
    setList({kTokyo, kLondon});
    manager->addClient(client);
    // A reload, so the new list is there.
    EXPECT_EQ(client->heard, std::vector<std::string>{"reloaded mutated full"});
    EXPECT_EQ(idsOf(*manager), (std::vector<int>{kTokyo, kLondon}));
}

TEST_F(CityModelTest, AReorderedListMutatesAndKeepsEachCitysCache) {
    setList({kTokyo, kLondon, kSydney});
    auto manager = MRDCityListManager::create();
    manager->addClient(client);
    // A copy, not a reference: the reload changes the manager's own vector, and the checks below
    // need the old order to compare with.
    const auto before = manager->flatCities();
    setList({kSydney, kTokyo, kLondon});
    manager->reloadCities();
    EXPECT_EQ(client->heard.back(), "reloaded mutated full");
    const auto& after = manager->flatCities();
    ASSERT_EQ(after.size(), 3u);
    // These compare the cache objects, not the ids. Sydney moves from index 2 to 0, Tokyo from 0
    // to 1 and London from 1 to 2, each taking its cache along.
    EXPECT_EQ(after[0], before[2]);
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(after[2], before[1]);
}

TEST_F(CityModelTest, ACityListedTwiceGetsTwoCaches) {
    setList({kNewYork, kLondon});
    auto manager = MRDCityListManager::create();
    const auto newYork = manager->flatCities()[0];
    setList({kNewYork, kLondon, kNewYork});
    manager->reloadCities();
    const auto& flat = manager->flatCities();
    ASSERT_EQ(flat.size(), 3u);
    // The first New York takes over the existing cache. The second must get one of its own,
    // although both have the same id.
    EXPECT_EQ(flat[0], newYork);
    EXPECT_NE(flat[2], newYork);
    EXPECT_EQ(flat[2]->city()->ktCityId(), kNewYork);
    // The lookup goes by city and stops at the first match, so the city of row 2 is found at index
    // 0. A caller cannot tell duplicates apart by this index.
    EXPECT_EQ(manager->indexOfCity(flat[2]->city()), 0u);
    EXPECT_EQ(manager->indexOfCity(nullptr), MRDCityListManager::kNotFound);
}

TEST_F(CityModelTest, EmptyAndNotSetUpListsReadEmpty) {
    struct Case {
        const char* name;
        std::vector<int> start;
        std::vector<int> next;
        bool nextAdded;
        std::vector<std::string> heard; // on the two reloads after the first client
    };
    // A list that is not set up reads as empty whatever cities are stored, and its reloads say
    // "same". A list that is set up but empty says "mutated" on each reload, the second one
    // included.
    const std::vector<Case> cases = {
        {"not set up, cities stored",
         {kTokyo},
         {kTokyo},
         false,
         {"reloaded same empty", "reloaded same empty"}},
        {"full to empty", {kTokyo}, {}, true, {"reloaded mutated empty", "reloaded mutated empty"}},
        {"empty twice", {}, {}, true, {"reloaded mutated empty", "reloaded mutated empty"}},
    };
    for (const Case& c : cases) {
        setList(c.start);
        auto manager = MRDCityListManager::create();
        auto recorder = std::make_shared<RecordingClient>();
        manager->addClient(recorder);
        // Drops the entry from the first client's own reload, which leaves exactly one entry for
        // each of the two reloads below.
        recorder->heard.clear();
        setList(c.next, c.nextAdded);
        manager->reloadCities();
        manager->reloadCities();
        EXPECT_EQ(recorder->heard, c.heard) << c.name;
        EXPECT_TRUE(manager->cities().empty()) << c.name;
        EXPECT_FALSE(manager->hasCities()) << c.name;
        EXPECT_TRUE(manager->flatCities().empty()) << c.name;
    }
}

TEST_F(CityModelTest, TheDayOffsetComesFromTheShiftedWallClock) {
    struct Case {
        int city;
        double unix; // device time, UTC
        double offset;
        int dayOffset;
    };
    // Midnight UTC at the start of the fixture's day, so the cases can be written as hours into
    // that day.
    const double jan15 = kNoonUTC - 12 * 3600;
    // The offset is added to the time of day, and the result is compared with the UTC day. Kolkata
    // at 18.5 hours gives 66600 + 19800 = 86400 seconds, exactly one full day, which still counts
    // as 0; 60 seconds more gives 1. Pago Pago at 5 hours gives 18000 - 39600 = -21600, before the
    // day began, hence -1.
    const std::vector<Case> cases = {
        {kKolkata, jan15 + 20 * 3600, 19800, 1},        // 01:30 the next day
        {kKolkata, jan15 + 18.5 * 3600, 19800, 0},      // the next midnight exactly
        {kKolkata, jan15 + 18.5 * 3600 + 60, 19800, 1}, // a minute past it
        {kKathmandu, jan15 + 12 * 3600, 20700, 0},
        {kPagoPago, jan15 + 5 * 3600, -39600, -1},  // 18:00 the day before
        {kKiritimati, jan15 + 11 * 3600, 50400, 1}, // +14: 01:00 the next day
    };
    for (const Case& c : cases) {
        WorldClockFlatCity flat(
            platform::kronlet::WorldClockCity::initWithKTCityIdentifier(c.city));
        // The moment is passed in, so the cases need not move the fixture's clock.
        flat.timeChanged(Date::fromUnix(c.unix));
        EXPECT_EQ(flat.offset(), c.offset) << c.city << " at " << c.unix;
        EXPECT_EQ(flat.dayOffset(), c.dayOffset) << c.city << " at " << c.unix;
    }
}

TEST_F(CityModelTest, ALocaleChangeRemakesTheTimeButKeepsTheDay) {
    WorldClockFlatCity flat(platform::kronlet::WorldClockCity::initWithKTCityIdentifier(kTokyo));
    const std::string day = flat.day();
    EXPECT_EQ(flat.time().string(), "9:00PM");
    // In "9:00PM" index 4 is the P and index 5 the M, so this looks inside the designator.
    EXPECT_EQ(flat.time().attributesAtIndex(5).markers.count("TMKTimeDesignatorAttribute"), 1u);
    use("UTC", "de_DE");
    flat.localeChanged();
    EXPECT_EQ(flat.time().string(), "21:00");
    // `day` was taken under the first locale. Being equal after the switch to de_DE shows that
    // localeChanged leaves the day string alone.
    EXPECT_EQ(flat.day(), day);
    // The coordinates are single precision widened to double. A plain 35.69 would differ in the
    // last digits and fail the exact comparison, so the expected values go through float too.
    EXPECT_EQ(flat.worldMapCoordinates(), std::make_pair(double(35.69f), double(139.692f)));
    WorldClockFlatCity nowhere(
        platform::kronlet::WorldClockCity::initWithKTCityIdentifier(kNowhere));
    EXPECT_EQ(nowhere.worldMapCoordinates(), std::make_pair(-180.0, -180.0));
}

// If the clients were told first, onTick would read an earlier reference date from at least one
// cache. Two entries for two cities also show that the clients were told of exactly one tick.
TEST_F(CityModelTest, TheMinuteTickUpdatesEveryCacheBeforeTellingTheClients) {
    setList({kTokyo, kLondon});
    auto manager = MRDCityListManager::create();
    manager->addClient(client);
    std::vector<double> seen;
    client->onTick = [&] {
        for (const auto& flat : manager->flatCities())
            seen.push_back(flat->referenceDate()->unixSeconds());
    };
    // One second past the minute. The caches must hold the minute itself, 12:01:00, and not the
    // 12:01:01 the clock has reached.
    advance(std::chrono::seconds(61));
    const double minute = kNoonUTC + 60;
    EXPECT_EQ(seen, (std::vector<double>{minute, minute}));
}

TEST_F(CityModelTest, TimeAndLocaleJumpsAreHandledOnTheMainQueue) {
    setList({kTokyo});
    auto manager = MRDCityListManager::create();
    manager->addClient(client);
    client->heard.clear();
    auto& centre = platform::notify::NotificationCenter::defaultCenter();
    centre.post(platform::app::WUApplicationSignificantTimeChangeNotification);
    platform::app::WUApplication::setCurrentLocale("fr_FR");
    // Both events have been sent by now, but their handling waits on the main queue. Once drained,
    // they are heard in the order they were sent.
    EXPECT_TRUE(client->heard.empty());
    drainMain();
    EXPECT_EQ(client->heard, (std::vector<std::string>{"significant", "locale"}));
    // Unlike the two events above, this one is handled during the post: the reload is heard
    // without another drainMain.
    centre.post(platform::app::WUApplicationWillEnterForegroundNotification);
    EXPECT_EQ(client->heard.back(), "reloaded same full");
}

TEST_F(CityModelTest, EqualListenerRecordsAreKeptOnce) {
    auto& listener = ZHLWorldCitiesChangedListener::sharedListener();
    // The listener is shared by the whole process and may already hold records, so the test counts
    // differences from this number only.
    const size_t kept = listener.observers().size();
    auto queue = platform::dispatch::mainQueue();
    // One block for all four records: `a` and `b` have the same queue and the same block, which
    // makes them equal, and the second add changes nothing.
    auto block = std::make_shared<const std::function<void()>>([] {});
    auto a = listener.addObserverOnQueue(queue, block);
    auto b = listener.addObserverOnQueue(queue, block);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(listener.observers().size(), kept + 1);
    EXPECT_TRUE(listener.active());
    // Without a queue, records are equal only to themselves.
    auto c = listener.addObserverOnQueue(nullptr, block);
    auto d = listener.addObserverOnQueue(nullptr, block);
    EXPECT_EQ(listener.observers().size(), kept + 3);
    // Removing `b` also takes out the record added as `a`, since the two are equal. That is why
    // the count returns to `kept` although `a` is never removed.
    listener.removeObserver(b);
    listener.removeObserver(c);
    listener.removeObserver(d);
    EXPECT_EQ(listener.observers().size(), kept);

    std::vector<std::string> lines;
    // The sink writes into a local vector, so it has to be taken out again before `lines` goes out
    // of scope.
    platform::log::setTestSink([&lines](const platform::log::LogLine& l) {
        if (l.category == "Meridians")
            lines.push_back(l.message);
    });
    platform::log::Logger::setDebugEnabled(true);
    EXPECT_FALSE(listener.addObserverOnQueue(queue, nullptr));
    platform::log::Logger::setDebugEnabled(false);
    platform::log::setTestSink({});
    EXPECT_EQ(lines, std::vector<std::string>{"Attempt to set nil block on <private> "});
}

TEST_F(CityModelTest, AnotherProcessesEditReloadsAndWithTheSwitchRecordsBothTimestamps) {
    setList({kTokyo});
    auto manager = MRDCityListManager::create();
    manager->addClient(client);
    auto defaults = MRDStandardUserDefaults();
    defaults.setObject(platform::Value(true), kPerformanceTestingEnabledKey);
    ASSERT_TRUE(defaults.synchronize());

    setList({kTokyo, kLondon});
    // Stands in for the signal that another process changed the preferences. The list itself was
    // stored the line before.
    ZHLWorldCitiesChangedListener::preferencesDidChange();
    drainMain(); // the listener's hop, then the manager's block
    drainMain();
    EXPECT_EQ(idsOf(*manager), (std::vector<int>{kTokyo, kLondon}));
    EXPECT_EQ(client->heard.back(), "reloaded mutated full");

    const auto file = platform::readPropertyListFile(
        platform::DevicePath("/tmp/WorldClock-performance_test.plist"));
    ASSERT_TRUE(file && file->isDictionary());
    const auto& test = file->asDictionary().find("cityAddTest")->second.asDictionary();
    // Read after the reload and still equal to both timestamps, because the fixture's clock has
    // not moved in between.
    const double now = ZHLPerformanceTestFile::now();
    EXPECT_EQ(test.find("cityAdded")->second.asDictionary().find("timestamp")->second.asDouble(),
              now);
    const auto& shown = test.find("cityDisplayed")->second.asDictionary();
    EXPECT_EQ(shown.find("timestamp")->second.asDouble(), now);
    EXPECT_EQ(shown.find("deltaKey")->second.asString(), "cityAdded");
    // The switch was written to the stored defaults, so it would stay on for later tests if it
    // were not removed here.
    defaults.removeObjectForKey(kPerformanceTestingEnabledKey);
    defaults.synchronize();
}

// The flag is expected to be a boolean. A string, an array or a dictionary in its place must read
// like a flag that is off: no cities although Tokyo is stored, and "same" as in the not-set-up
// case above.
TEST_F(CityModelTest, AMistypedSetUpFlagFromAnotherProcessReadsAsNotSetUp) {
    for (const platform::Value& flag :
         {platform::Value(std::string("maybe")), platform::Value(platform::Array{}),
          platform::Value(platform::Dictionary{})}) {
        setList({kTokyo});
        // Written after setList, which stores a value for the set-up flag itself and would
        // otherwise replace this one.
        platform::prefs::setAppValue(platform::kronlet::kDefaultCityAddedKey, flag,
                                     platform::kronlet::kKronletDomain);
        ASSERT_TRUE(platform::prefs::appSynchronize(platform::kronlet::kKronletDomain));
        auto manager = MRDCityListManager::create();
        auto recorder = std::make_shared<RecordingClient>();
        manager->addClient(recorder);
        EXPECT_EQ(recorder->heard, std::vector<std::string>{"reloaded same empty"});
    }
}
