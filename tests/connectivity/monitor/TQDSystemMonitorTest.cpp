// The system monitor over a platform the test sets: set-up and the events queued before it,
// the retried pairing query, switches of the active phone, installed apps, process and UI
// states, the registry look-ups and the texts of the state dump.
#include "tests/connectivity/monitor/TQDMonitorTestSupport.h"

#include "connectivity/monitor/TQDRetrieveInstalledAppsListOperation.h"
#include "connectivity/monitor/TQDRetrievePairedListOperation.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/log/Logger.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/notify/Notify.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "platform/workspace/MXWristelApplicationManagerConnection.h"
#include "platform/workspace/RNKeys.h"

#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace monitortest {
namespace {

using connectivity::TQDSystemMonitor;
using platform::Value;
using namespace std::chrono_literals;
namespace pq = platform::pairing;
namespace rec = platform::workspace::record;

// Lower case on purpose, next to its upper-case form: the first is what the registry holds and the
// second is what the monitor must return.
constexpr const char* kPairingA = "6f1c2b1e-9a55-4e0b-8d3a-0c4a3c9e7b21";
constexpr const char* kPairingAUpper = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
constexpr const char* kPairingB = "0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90";
constexpr const char* kBluetoothA = "11111111-2222-3333-4444-555555555555";
constexpr const char* kBluetoothB = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
constexpr const char* kWatchApp = "com.example.stopwatch.watchkitapp";

// An absent version or companion leaves its key out of the record, which is different from storing
// an empty string.
Dictionary app(const std::string& id, const std::optional<std::string>& version,
               const std::optional<std::string>& companion) {
    Dictionary r{{rec::bundleIdentifier, id}};
    if (version)
        r[rec::dialkitVersion] = *version;
    if (companion)
        r[rec::companionApplicationIdentifier] = *companion;
    return r;
}

// Each test gets its own fake, recorder, phones and manual clock. The default is one paired phone
// and one watch app of version 2.0; a test changes these before it starts the monitor. Time on the
// platform clock stands still until the test advances it, while the waiting helpers use real time.
class TQDSystemMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before a monitor exists, so that the sleeps between pairing attempts are taken
        // on this clock.
        clock_ = platform::Clock::installManual();
        pairWith(phoneA_);
        env_->apps = {app(kWatchApp, "2.0", "com.example.stopwatch")};
    }
    void TearDown() override {
        // Lets pending work finish while the fake, the clock and the recorder still exist. Without
        // a monitor there is nothing to wait for.
        if (monitor_)
            settle();
        monitor_.reset();
    }

    void pairWith(std::shared_ptr<pq::PQDevice> active, std::vector<std::shared_ptr<pq::PQDevice>> others = {}) {
        // The active phone goes first in the list, so the two answers agree. For no phone use
        // unpair(); a null active would end up as an entry of the list.
        others.insert(others.begin(), active);
        env_->setPairing(active, others);
    }
    void unpair() { env_->setPairing(nullptr, {}); }

    // The reference stays valid until TearDown drops monitor_.
    TQDSystemMonitor& start() {
        monitor_ = TQDSystemMonitor::create(env_);
        monitor_->addObserver(recorder_);
        return *monitor_;
    }
    // Until both queues are idle and nothing waits on the main queue.
    void settle() {
        // A suspended notify queue counts as idle: it holds its events until a set-up succeeds,
        // and waiting for it to empty after a failed set-up would run into the ten-second limit.
        ASSERT_TRUE(runMainUntil([&] {
            return monitor_->operationQueue()->operationCount() == 0 &&
                   (monitor_->notifyOperationQueue()->isSuspended() ||
                    monitor_->notifyOperationQueue()->operationCount() == 0);
        }));
        // The queues can be empty while blocks they sent to the main queue still wait there, so it
        // is run for another 20 ms.
        runMainUntil([] { return false; }, 20);
    }
    // Given a predicate that stays false, this runs the main queue for about 20 ms, enough for an
    // unwanted event to show itself. The time is real time, because the manual clock does not move
    // by itself.
    static void runMainUntil(const std::function<bool()>& pred, int) {
        const auto until = std::chrono::steady_clock::now() + 20ms;
        monitortest::runMainUntil([&] { return pred() || std::chrono::steady_clock::now() > until; });
    }
    // The overload above hides the namespace function of the same name inside this class, so the
    // one-argument form is declared again.
    static bool runMainUntil(const std::function<bool()>& pred) { return monitortest::runMainUntil(pred); }
    void startAndSetUp() {
        start();
        // A count of exactly 1 relies on a recorder that has not yet heard a set-up, so call this
        // once at the beginning of a test.
        ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; }));
        settle();
    }
    // Posts within this process, unlike notify_post, which the tests use for the install
    // notification.
    static void post(const char* name) { platform::notify::NotificationCenter::defaultCenter().post(name); }

    std::unique_ptr<platform::ManualClock> clock_;
    std::shared_ptr<FakeEnvironment> env_ = std::make_shared<FakeEnvironment>();
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::shared_ptr<TQDSystemMonitor> monitor_;
    // Holds the lower-case identifier, so tests with this phone also cover the conversion to upper
    // case.
    std::shared_ptr<pq::PQDevice> phoneA_ = phone(kPairingA, kBluetoothA, "Anna's phone");
    std::shared_ptr<pq::PQDevice> phoneB_ = phone(kPairingB, kBluetoothB, "Ben's phone");
};

using TQDSystemMonitorSetUpTest = TQDSystemMonitorTest;

TEST_F(TQDSystemMonitorSetUpTest, SetUpCompleteComesFirstThenWhatWasQueuedBeforeInOrder) {
    auto& monitor = start();
    EXPECT_FALSE(monitor.tetherlinkServiceAvailable());
    // These setters run before set-up has completed. Their events are held in the notify queue,
    // and "setUp" is delivered ahead of them.
    monitor.setActiveDeviceConnected(true);
    monitor.setRemoteFirstUnlocked(true);
    monitor.setRemoteFirstUnlocked(true); // no change, no event
    // Five events: the set-up, two from the setters, and "paired" and "apps" from the set-up's own
    // results. The repeated unlock adds none.
    ASSERT_TRUE(runMainUntil([&] { return recorder_->events().size() == 5; }));
    settle();
    EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"setUp", "connected", "unlocked", "paired", "apps"}));

    EXPECT_TRUE(monitor.initialSetUpComplete());
    EXPECT_TRUE(monitor.isPaired());
    EXPECT_TRUE(monitor.tetherlinkServiceAvailable());
    EXPECT_EQ(monitor.pairingID(), kPairingAUpper) << "upper case, whatever the registry holds";
    EXPECT_EQ(monitor.pairedDevicesPairingIDs(), (std::set<std::string>{kPairingAUpper}));
    EXPECT_EQ(monitor.pairedDeviceInformation(),
              "Production: Phone (Phone9,1), PhoneOS 17.0 (21A1), \"Anna's phone\"");
    EXPECT_EQ(monitor.LumoraApplicationsContainingWatchApp(), (std::set<std::string>{"com.example.stopwatch"}));

    // Once set up, changes are delivered as they come.
    monitor.setActiveDeviceConnected(false);
    // The recorder was not cleared, so the sixth event is the one for the disconnect.
    ASSERT_TRUE(runMainUntil([&] { return recorder_->events().size() == 6; }));
    EXPECT_EQ(recorder_->events().back(), "connected");
}

TEST_F(TQDSystemMonitorSetUpTest, AnActivePhoneMissingFromTheListIsAskedFiveTimesThenTheSetUpWaitsForATrigger) {
    LogCapture logs;
    // The active phone is A but the list holds only B. The monitor treats this mismatch as passing
    // and asks again.
    env_->setPairing(phoneA_, {phoneB_});
    start();
    // Each attempt is followed by a sleep one second longer than the last.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        // Advancing is useful only once the operation sleeps on the clock; time advanced earlier
        // would not count toward a sleep that begins later.
        clock_->waitForTimedWaiters(1);
        EXPECT_EQ(env_->pairingQueries(), attempt);
        // Stops one millisecond short. For attempt 3 the clock moves 2999 ms and the count stays
        // 3; the last millisecond completes the 3 seconds and brings the fourth query.
        clock_->advance(std::chrono::seconds(attempt) - 1ms);
        EXPECT_EQ(env_->pairingQueries(), attempt) << "asked again before the sleep was over";
        clock_->advance(1ms);
        ASSERT_TRUE(runMainUntil([&] { return env_->pairingQueries() == attempt + 1; }));
    }
    ASSERT_TRUE(runMainUntil([&] { return logs.contains("initial set up failed. Awaiting trigger to try set up again"); }));
    EXPECT_EQ(env_->pairingQueries(), 5);
    // Nobody sleeps on the clock after the fifth query, so the operation has given up and is not
    // waiting for a sixth.
    EXPECT_EQ(clock_->timedWaiters(), 0u);
    EXPECT_FALSE(monitor_->initialSetUpComplete());
    EXPECT_TRUE(recorder_->events().empty());

    // A pairing change that finds the watch unpaired sets up again.
    unpair();
    post(pq::PQPairedDeviceRegistryDeviceDidUnpairNotification);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; }));
    settle();
    EXPECT_TRUE(logs.contains("unpaired from all watches"));
    // Events of the earlier failed set-up would have come before this one; the recorder was never
    // cleared.
    EXPECT_EQ(recorder_->events().front(), "setUp");
    EXPECT_TRUE(monitor_->initialSetUpComplete());
    EXPECT_FALSE(monitor_->isPaired());
}

TEST_F(TQDSystemMonitorSetUpTest, EveryPairingQueryThatFindsNoPhoneTellsOfAChangedList) {
    unpair();
    startAndSetUp();
    post(pq::PQPairedDeviceRegistryDeviceDidUnpairNotification);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("paired") == 2; }));
    // The notification speaks of a pairing, but the fake still has no phone. What counts is the
    // answer to the query, so this is one more "paired" event.
    post(pq::PQPairedDeviceRegistryDeviceDidPairNotification);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("paired") == 3; }));
    settle();
    EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"setUp", "paired", "paired", "paired"}));
    EXPECT_FALSE(monitor_->tetherlinkServiceAvailable());
    // One query for the set-up and one for each of the two notifications.
    EXPECT_EQ(env_->pairingQueries(), 3);
}

TEST_F(TQDSystemMonitorSetUpTest, APairingChangeThatFindsAPhoneRefreshesItsApps) {
    unpair();
    startAndSetUp();
    pairWith(phoneA_);
    post(pq::PQPairedDeviceRegistryDeviceDidPairNotification);
    // "apps" is the last event of the chain: the query finds the phone, the changed list is
    // announced, and then its apps are fetched.
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("apps") == 1; }));
    EXPECT_EQ(monitor_->pairingID(), kPairingAUpper);
    // The first "paired" comes from the set-up without a phone, the second from the pairing. No
    // "apps" came with the first, as there was no phone to ask about.
    EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"setUp", "paired", "paired", "apps"}));
}

TEST_F(TQDSystemMonitorSetUpTest, AnActivePhoneWithoutPairingIdentifierFailsTheSetUpOnceAndTheMonitorGoesOn) {
    LogCapture logs;
    platform::log::Logger::setShowPrivate(true);
    // The empty pairing identifier leaves the key out of the device's dictionary.
    auto nameless = phone("", kBluetoothA);
    pairWith(nameless);
    start();
    ASSERT_TRUE(runMainUntil([&] { return logs.contains("initial set up failed. Awaiting trigger to try set up again"); }));
    EXPECT_TRUE(logs.contains("EXCEPTION: -[TQDRetrievePairedListOperation doWorkWithCompletionHandler:]: "
                              "pairingID cannot be nil.",
                              platform::log::kLevelFault));
    platform::log::Logger::setShowPrivate(false);
    // A list that does not match is asked for five times, but a phone without an identifier fails
    // on the first query, and no sleep is left on the clock.
    EXPECT_EQ(env_->pairingQueries(), 1) << "not tried again";
    EXPECT_EQ(clock_->timedWaiters(), 0u);
    EXPECT_FALSE(monitor_->tetherlinkServiceAvailable());

    // The next completed switch sets up again.
    pairWith(phoneB_);
    post(pq::PQPairedDeviceRegistryDeviceDidBecomeActive);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; }));
    EXPECT_EQ(monitor_->pairingID(), kPairingB);
}

using TQDSystemMonitorSwitchTest = TQDSystemMonitorTest;

TEST_F(TQDSystemMonitorSwitchTest, OneSwitchAnnouncedByBothSourcesStartsOnceAndTheSameSourceAgainStartsAnother) {
    startAndSetUp();
    monitor_->extensionBundleIDForCompanionAppID(std::string("com.example.stopwatch"));
    recorder_->clear();

    // The registry is the first source to announce this switch; the link follows below with the
    // same one.
    post(pq::PQPairedDeviceRegistryDeviceDidBecomeInactive);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("switch") == 1; }));
    EXPECT_FALSE(monitor_->tetherlinkServiceAvailable()) << "the reset forgets the pairing identifier";
    EXPECT_FALSE(monitor_->initialSetUpComplete());
    EXPECT_FALSE(monitor_->LumoraApplicationsContainingWatchApp());
    EXPECT_FALSE(monitor_->LumoraAppBundleIDToExtensionBundleID());

    // A second announcement from the other source belongs to the switch already under way. Only
    // when the link speaks a second time is it taken as another switch.
    monitor_->handleSwitchStartedByHOP(); // the same switch, from the link
    // An event that must not come cannot be waited for, so the main queue is given 20 ms in which
    // it could have arrived.
    runMainUntil([] { return false; }, 20);
    EXPECT_EQ(recorder_->count("switch"), 1u);
    monitor_->handleSwitchStartedByHOP(); // the link again: a new switch
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("switch") == 2; }));

    // Queued events wait until the new set-up.
    monitor_->setActiveDeviceConnected(true);
    pairWith(phoneB_, {phoneA_});
    // Changing the fake alone does not tell the monitor anything; it learns of phone B when the
    // notification below makes it ask.
    EXPECT_FALSE(monitor_->tetherlinkServiceAvailable());
    post(pq::PQPairedDeviceRegistryDeviceDidBecomeActive);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; }));
    settle();
    EXPECT_TRUE(monitor_->tetherlinkServiceAvailable());
    EXPECT_EQ(monitor_->pairingID(), kPairingB);
    EXPECT_EQ(monitor_->pairedDevicesPairingIDs(), (std::set<std::string>{kPairingAUpper, kPairingB}));
    // The two switches were delivered at once. "connected" was raised between them and the set-up,
    // so it waited and follows "setUp", ahead of the results for the new phone.
    EXPECT_EQ(recorder_->events(),
              (std::vector<std::string>{"switch", "switch", "setUp", "connected", "paired", "apps"}));
}

TEST_F(TQDSystemMonitorSwitchTest, EventsQueuedBeforeAResetAreDropped) {
    LogCapture logs;
    pairWith(phone("", kBluetoothA)); // the set-up fails, the notify queue stays suspended
    start();
    ASSERT_TRUE(runMainUntil([&] { return logs.contains("initial set up failed. Awaiting trigger to try set up again"); }));
    // Queued but not delivered, because the notify queue is still suspended after the failed
    // set-up.
    monitor_->setActiveDeviceConnected(true);
    monitor_->handleSwitchStartedByHOP();
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("switch") == 1; }));
    pairWith(phoneB_);
    post(pq::PQPairedDeviceRegistryDeviceDidBecomeActive);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; }));
    settle();
    // "connected" is absent: the reset dropped the queued event, though the value it reported is
    // kept, as the next check shows.
    EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"switch", "setUp", "paired", "apps"}));
    EXPECT_TRUE(monitor_->activeDeviceConnected()) << "kept across the reset";
}

TEST_F(TQDSystemMonitorSwitchTest, ALinkAnnouncedSwitchCompletesOnThePairingNotification) {
    startAndSetUp();
    recorder_->clear();
    monitor_->handleSwitchStartedByHOP();
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("switch") == 1; }));
    // The link has already started this switch, so the registry's announcement does not add a
    // second "switch".
    post(pq::PQPairedDeviceRegistryDeviceDidBecomeInactive); // not paired since the reset
    pairWith(phoneB_);
    // The switch ends here without a DidBecomeActive: a pairing notification is enough to set up
    // with the phone now found.
    post(pq::PQPairedDeviceRegistryDeviceDidPairNotification);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("setUp") == 1; }));
    settle();
    EXPECT_EQ(recorder_->count("switch"), 1u);
    EXPECT_EQ(monitor_->pairingID(), kPairingB);
}

using TQDSystemMonitorAppsTest = TQDSystemMonitorTest;

TEST_F(TQDSystemMonitorAppsTest, InstalledAppsAreTheCompanionsOfWatchAppsOfVersionTwoOrMore) {
    // "10" passes because versions compare as numbers; as text it would sort before "2.0". "two"
    // gives no number, and w.none has no version. w.alone is new enough but names no companion, so
    // there is nothing to list for it.
    env_->apps = {app("w.two", "2.0", "p.two"),  app("w.one", "1.0", "p.one"), app("w.ten", "10", "p.ten"),
                  app("w.half", "1.9", "p.half"), app("w.none", std::nullopt, "p.none"),
                  app("w.alone", "3.0", std::nullopt), app("w.text", "two", "p.text")};
    startAndSetUp();
    EXPECT_EQ(monitor_->LumoraApplicationsContainingWatchApp(), (std::set<std::string>{"p.two", "p.ten"}));

    // The install conduit's notification refreshes them; the same set again is no change.
    recorder_->clear();
    {
        // The monitor's operations may be reading the records on another thread, so the change is
        // made under the fake's mutex.
        std::lock_guard lock(env_->mutex);
        env_->apps.push_back(app("w.new", "2.1", "p.new"));
    }
    notify_post(connectivity::FRYApplicationsUpdatedKernwellNotification);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("apps") == 1; }));
    EXPECT_EQ(monitor_->LumoraApplicationsContainingWatchApp(), (std::set<std::string>{"p.two", "p.ten", "p.new"}));
    // The refresh finds the same three companions again, and an unchanged set is not announced.
    notify_post(connectivity::FRYApplicationsUpdatedKernwellNotification);
    settle();
    EXPECT_EQ(recorder_->count("apps"), 1u);
}

// Calls the version check directly, without a monitor. "2.5.1" counts although it is not a plain
// decimal number, "1.99" stays below 2, and "x2" does not start with a number.
TEST_F(TQDSystemMonitorAppsTest, TheWatchAppVersionIsComparedAsANumber) {
    struct Case {
        std::optional<std::string> version;
        bool counts;
    };
    const Case cases[] = {{"2.0", true}, {"2", true}, {"10.0", true}, {"2.5.1", true}, {"1.0", false},
                          {"1.99", false}, {"", false}, {"x2", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("(none)"));
        EXPECT_EQ(connectivity::TQDRetrieveInstalledAppsListOperation::hasWatchAppOfSDK2OrLater(c.version), c.counts);
    }
}

TEST_F(TQDSystemMonitorAppsTest, ExtensionLookUpsCacheAnswersNotAbsencesAndAResetClearsThem) {
    env_->extensions = {{"com.example.stopwatch", "com.example.stopwatch.watchkitapp.extension"}};
    startAndSetUp();
    EXPECT_EQ(monitor_->extensionBundleIDForCompanionAppID(std::nullopt), std::nullopt);
    // An absent identifier is answered without asking the environment.
    EXPECT_EQ(env_->extensionQueries(), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(monitor_->extensionBundleIDForCompanionAppID(std::string("com.example.stopwatch")),
                  "com.example.stopwatch.watchkitapp.extension");
    // Two look-ups cost one query: the second is answered from the map.
    EXPECT_EQ(env_->extensionQueries(), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(monitor_->extensionBundleIDForCompanionAppID(std::string("com.example.unknown")), std::nullopt);
    // One query so far, plus two for the unknown app, whose absence was not stored.
    EXPECT_EQ(env_->extensionQueries(), 3) << "an absent answer is asked again";
    EXPECT_EQ(monitor_->LumoraAppBundleIDToExtensionBundleID(),
              (std::map<std::string, std::string>{{"com.example.stopwatch", "com.example.stopwatch.watchkitapp.extension"}}));

    monitor_->handleSwitchStartedByHOP();
    // The reset does not have to be finished when the switch call returns, so the test waits for
    // the map to disappear before it asks again.
    ASSERT_TRUE(runMainUntil([&] { return !monitor_->LumoraAppBundleIDToExtensionBundleID(); }));
    monitor_->extensionBundleIDForCompanionAppID(std::string("com.example.stopwatch"));
    // The same app that was cached before the switch now costs a fourth query.
    EXPECT_EQ(env_->extensionQueries(), 4);
}

// Asked for on every message: the registry is asked once, again after it reports a change.
TEST_F(TQDSystemMonitorAppsTest, WatchAppLookUpsAreKeptUntilTheRegistryChanges) {
    env_->apps = {app("w.one", "2.0", "p.one")};
    startAndSetUp();
    // The local can be returned because the callback has run by the time the monitor's call comes
    // back.
    auto watchAppOf = [&](const std::string& companion) {
        std::optional<std::string> found;
        monitor_->watchAppBundleIDForCompanionAppBundleID(
            companion, [&](const std::optional<std::string>& id,
                           const std::optional<platform::Error>&) { found = id; });
        return found;
    };
    // Counting starts from here, so the checks do not depend on how many look-ups the set-up made.
    const int before = env_->companionQueries();
    EXPECT_EQ(watchAppOf("p.one"), "w.one");
    EXPECT_EQ(watchAppOf("p.one"), "w.one");
    EXPECT_EQ(env_->companionQueries(), before + 1);
    EXPECT_EQ(watchAppOf("p.two"), std::nullopt);
    EXPECT_EQ(watchAppOf("p.two"), std::nullopt);
    // The found app cost one query for its two look-ups; the absent one cost two, which makes
    // three.
    EXPECT_EQ(env_->companionQueries(), before + 3) << "an absent answer is asked again";

    {
        std::lock_guard lock(env_->mutex);
        env_->apps = {app("w.other", "2.0", "p.one")};
    }
    // The answer is forgotten before this call returns, so the next look-up sees w.other without
    // any waiting.
    env_->reportApplicationsChanged();
    EXPECT_EQ(watchAppOf("p.one"), "w.other");
    EXPECT_EQ(env_->companionQueries(), before + 4);

    // The install conduit's notification and a device switch forget it as well.
    notify_post(connectivity::FRYApplicationsUpdatedKernwellNotification);
    // The predicate does the look-up itself. While the old answer is kept it costs no query; the
    // first one after the notification raises the count to 5, and from then on the new answer is
    // kept, so the count cannot run past it.
    ASSERT_TRUE(runMainUntil(
        [&] { return watchAppOf("p.one") && env_->companionQueries() == before + 5; }));
    recorder_->clear();
    monitor_->handleSwitchStartedByHOP();
    // The switch event shows that the reset has been made; the look-up after it has to ask the
    // registry again.
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("switch") == 1; }));
    watchAppOf("p.one");
    EXPECT_EQ(env_->companionQueries(), before + 6);
}

TEST_F(TQDSystemMonitorAppsTest, RegistryAndHostingLookUps) {
    // One container path lacks the final slash, one has it, and one plug-in has no container.
    env_->plugIns = {{"ext.slash", Dictionary{{rec::dataContainerURL, "/var/mobile/Containers/Data/A"}}},
                     {"ext.kept", Dictionary{{rec::dataContainerURL, "/var/mobile/Containers/Data/B/"}}},
                     {"ext.none", Dictionary{}}};
    // Only the number 1 is a yes. Zero, the text "1", a missing key and an unknown bundle are each
    // a no.
    env_->capabilities = {{"cap.yes", Dictionary{{platform::workspace::MXExtensionBackgroundTaskSupportKey, 1}}},
                          {"cap.zero", Dictionary{{platform::workspace::MXExtensionBackgroundTaskSupportKey, 0}}},
                          {"cap.text", Dictionary{{platform::workspace::MXExtensionBackgroundTaskSupportKey, "1"}}},
                          {"cap.empty", Dictionary{}}};
    // Phone B must be in the list, though it is not active, for its Bluetooth identifier to be
    // found below.
    pairWith(phoneA_, {phoneB_});
    startAndSetUp();

    // The slash is added when it is missing and not doubled when it is there.
    EXPECT_EQ(monitor_->dataContainerURLForBundleID("ext.slash"), "/var/mobile/Containers/Data/A/");
    EXPECT_EQ(monitor_->dataContainerURLForBundleID("ext.kept"), "/var/mobile/Containers/Data/B/");
    EXPECT_EQ(monitor_->dataContainerURLForBundleID("ext.none"), std::nullopt);
    EXPECT_EQ(monitor_->dataContainerURLForBundleID("ext.missing"), std::nullopt);

    for (const auto& [id, expected] : std::vector<std::pair<std::string, bool>>{
             {"cap.yes", true}, {"cap.zero", false}, {"cap.text", false}, {"cap.empty", false}, {"cap.missing", false}}) {
        SCOPED_TRACE(id);
        // Optional, so that a callback that did not run differs from an answer of false.
        std::optional<bool> answer;
        monitor_->extensionSupportsBackgroundLaunch(id, [&](bool b) { answer = b; });
        EXPECT_EQ(answer, expected);
    }

    std::optional<std::string> watchApp;
    bool called = false;
    monitor_->watchAppBundleIDForCompanionAppBundleID(
        "com.example.stopwatch", [&](const std::optional<std::string>& id, const std::optional<platform::Error>& e) {
            called = true;
            watchApp = id;
            EXPECT_FALSE(e);
        });
    EXPECT_TRUE(called) << "answered at once";
    EXPECT_EQ(watchApp, kWatchApp);

    // The Bluetooth identifier leads to the device and from there to its pairing identifier, which
    // comes out in upper case for phone A as well.
    EXPECT_EQ(monitor_->pairingIDForBTUUID(*platform::Uuid::parse(kBluetoothB)), kPairingB);
    EXPECT_EQ(monitor_->pairingIDForBTUUID(*platform::Uuid::parse(kBluetoothA)), kPairingAUpper);
    EXPECT_EQ(monitor_->pairingIDForBTUUID(platform::Uuid::random()), std::nullopt);
}

using TQDSystemMonitorStatesTest = TQDSystemMonitorTest;

TEST_F(TQDSystemMonitorStatesTest, ABundleStartedTwiceAndStoppedOnceStaysWatchedAndTheSecondStopForgetsItsState) {
    startAndSetUp();
    // The list sent to the platform is not empty even when no app is watched: this identifier
    // stays in it from the start.
    const std::vector<std::string> fakeOnly{connectivity::kTQDFakeMonitoredBundleID};
    const std::vector<std::string> withApp{kWatchApp, connectivity::kTQDFakeMonitoredBundleID};
    auto lastInterest = [&] {
        std::lock_guard lock(env_->mutex);
        return env_->interestLists.back();
    };
    EXPECT_EQ(lastInterest(), fakeOnly);

    monitor_->startMonitoringBundleID(std::string(kWatchApp));
    monitor_->startMonitoringBundleID(std::string(kWatchApp));
    EXPECT_EQ(lastInterest(), withApp);
    // Starts are counted for each bundle. The second raised the count to 2 without changing the
    // list of interest.
    EXPECT_EQ(monitor_->monitoredBundleIDs()[kWatchApp], 2);

    env_->reportApplicationState(kWatchApp, 8);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count(std::string("state:") + kWatchApp) == 1; }));
    // Written straight into the fake without firing the handler, so the monitor's remembered 8 and
    // the platform's 4 now differ.
    env_->appStates[kWatchApp] = 4; // what the platform says now, behind the monitor's back
    EXPECT_EQ(monitor_->applicationStateForBundleID(kWatchApp), 8u) << "the state last seen";

    monitor_->stopMonitoringBundleID(std::string(kWatchApp));
    // The first stop lowers the count from 2 to 1, so the bundle stays in the list and its state
    // is still remembered.
    EXPECT_EQ(lastInterest(), withApp);
    EXPECT_EQ(monitor_->applicationStateForBundleID(kWatchApp), 8u);

    monitor_->stopMonitoringBundleID(std::string(kWatchApp));
    // The second stop brings the count to 0: the bundle leaves the list and its remembered state
    // goes with it.
    EXPECT_EQ(lastInterest(), fakeOnly);
    EXPECT_EQ(monitor_->monitoredBundleIDs().count(kWatchApp), 0u);
    EXPECT_EQ(monitor_->applicationStateForBundleID(kWatchApp), 4u) << "forgotten: the platform's answer";

    // A third stop, and absent identifiers, change nothing.
    const size_t lists = env_->interestLists.size();
    monitor_->stopMonitoringBundleID(std::string(kWatchApp));
    monitor_->startMonitoringBundleID(std::nullopt);
    monitor_->stopMonitoringBundleID(std::nullopt);
    EXPECT_EQ(env_->interestLists.size(), lists);
    // The count of the permanent entry is still 1, and the extra stop left no entry for the app.
    EXPECT_EQ(monitor_->monitoredBundleIDs(), (std::map<std::string, int64_t>{{connectivity::kTQDFakeMonitoredBundleID, 1}}));
}

TEST_F(TQDSystemMonitorStatesTest, TerminatedAndSuspendedAreToldBeforeTheStateChange) {
    startAndSetUp();
    recorder_->clear();
    const std::string id = kWatchApp;
    // Seven reports give seven "state:" events. State 1 adds a "terminate:" and state 2 a
    // "suspend:", each ahead of its own "state:", so nine events are expected in all.
    for (uint64_t state : {1, 2, 4, 8, 16, 32, 0})
        env_->reportApplicationState(id, state);
    ASSERT_TRUE(runMainUntil([&] { return recorder_->count("state:" + id) == 7; }));
    EXPECT_EQ(recorder_->events(),
              (std::vector<std::string>{"terminate:" + id, "state:" + id, "suspend:" + id, "state:" + id, "state:" + id,
                                        "state:" + id, "state:" + id, "state:" + id, "state:" + id}));
}

TEST_F(TQDSystemMonitorStatesTest, StateNames) {
    // The known states are 0 and single bits. 3 combines the bits of 1 and 2 and is not split into
    // them, and 64 lies beyond the last known state; both come out as "Unexpected".
    const std::pair<uint64_t, const char*> names[] = {
        {0, "TRXApplicationStateUnknown"},
        {1, "TRXApplicationStateTerminated"},
        {2, "TRXApplicationStateBackgroundTaskSuspended"},
        {4, "TRXApplicationStateBackgroundRunning"},
        {8, "TRXApplicationStateForegroundRunning"},
        {16, "TRXApplicationStateProcessServer"},
        {32, "TRXApplicationStateForegroundRunningObscured"},
        {3, "Unexpected"},
        {64, "Unexpected"}};
    for (const auto& [state, name] : names)
        EXPECT_EQ(TQDSystemMonitor::applicationStateStringForState(state), name) << state;
}

TEST_F(TQDSystemMonitorStatesTest, UIStatesReachObserversAndErrorsDoNot) {
    startAndSetUp();
    {
        std::lock_guard lock(env_->mutex);
        EXPECT_TRUE(env_->uiStarted) << "observed with an empty set of bundles";
        EXPECT_EQ(env_->uiTypes, 15u);
    }
    // Adding and removing a bundle changes the observation already running, which was started
    // without bundles.
    monitor_->addWatchAppBundleIDUIStateMonitoring(kWatchApp);
    EXPECT_EQ(env_->uiObserved, (std::set<std::string>{kWatchApp}));
    monitor_->removeWatchAppBundleIDUIStateMonitoring(kWatchApp);
    EXPECT_TRUE(env_->uiObserved.empty());

    const Dictionary states{{kWatchApp, Dictionary{{"1", 1}, {"2", 0}}}};
    // Reported from another thread, as a service might do; the join makes sure that the report is
    // over before the recorder is read.
    std::thread([&] { env_->reportUIStates(states, std::nullopt); }).join();
    env_->reportUIStates(std::nullopt, platform::Error::withDescription("MXErrorDomain", 3, "gone"));
    // Exactly one dictionary: the report that carried an error added none.
    EXPECT_EQ(recorder_->uiStates(), (std::vector<Dictionary>{states}));
}

using TQDSystemMonitorTextTest = TQDSystemMonitorTest;

TEST_F(TQDSystemMonitorTextTest, DeviceInformationNamesTheKindModelSystemAndBattery) {
    struct Case {
        const char* name;
        Dictionary kindAnswers;
        const char* kind;
    };
    // The first case sets both answers, so it shows that the simulator takes precedence over the
    // release type. With neither answer the kind is "Production".
    const Case cases[] = {
        {"simulator", {{"IsSimulator", true}, {"ReleaseType", "Internal"}}, "Simulator"},
        {"release type", {{"IsSimulator", false}, {"ReleaseType", "Internal"}}, "Internal"},
        {"neither", {}, "Production"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a fake and a monitor of its own, because a monitor keeps the answers it
        // got once.
        auto env = std::make_shared<FakeEnvironment>();
        env->answers = {{"BuildVersion", "22R1"},  {"marketing-name", "Wrist Series 9"}, {"ProductName", "WristOS"},
                        {"ProductType", "Wrist9,1"}, {"ProductVersion", "11.0"}, {"BatteryCurrentCapacity", 80},
                        {"BatteryIsCharging", true}};
        for (const auto& [k, v] : c.kindAnswers)
            env->answers[k] = v;
        auto monitor = TQDSystemMonitor::create(env);
        EXPECT_EQ(monitor->deviceInformation(),
                  std::string(c.kind) + ": Wrist Series 9 (Wrist9,1), WristOS 11.0 (22R1), 80% (charging)");
        // The battery is asked afresh; the rest was asked once.
        {
            // The product version is changed together with the battery. The second text still says
            // 11.0 but 7%, which separates the kept answers from those asked anew.
            std::lock_guard lock(env->mutex);
            env->answers["BatteryCurrentCapacity"] = 7;
            env->answers["BatteryIsCharging"] = false;
            env->answers["ProductVersion"] = "12.0";
        }
        EXPECT_EQ(monitor->deviceInformation(),
                  std::string(c.kind) + ": Wrist Series 9 (Wrist9,1), WristOS 11.0 (22R1), 7% (not charging)");
        // TearDown looks after monitor_ only, so this local monitor has to finish its operations
        // before the loop body drops it.
        monitortest::runMainUntil([&] { return monitor->operationQueue()->operationCount() == 0; });
    }
}

TEST_F(TQDSystemMonitorTextTest, TheStateDumpHasItsLinesInOrder) {
    // Most device answers are left out, so only the "Internal" kind at the start of that line is
    // compared.
    env_->answers = {{"ReleaseType", "Internal"}, {"BatteryCurrentCapacity", 50}};
    startAndSetUp();
    monitor_->setActiveDeviceConnected(true);
    monitor_->startMonitoringBundleID(std::string(kWatchApp));
    std::istringstream dump(monitor_->state());
    std::vector<std::string> lines;
    for (std::string line; std::getline(dump, line);)
        lines.push_back(line);
    // Fatal, because the lines are accessed by index below.
    ASSERT_EQ(lines.size(), 13u) << monitor_->state();
    // Only the beginnings are compared; the ends contain variable parts such as the description of
    // the queue. The last line reads "(null)" because no extension has been looked up yet.
    const std::vector<std::string> starts{"TQDSystemMonitor",
                                          "-------------",
                                          "Initial Set Up Complete: YES",
                                          "Device Information: Internal: ",
                                          std::string("Is Paired: YES, Pairing ID: ") + kPairingAUpper,
                                          "Paired Device Information: Production: Phone (Phone9,1)",
                                          "Active Device Connected: YES",
                                          "Remote First Unlocked: NO",
                                          "Operation Queue: <JXOperationQueue ",
                                          "Observers: [",
                                          "Monitor: <FakeAppStateMonitor>, Monitored Bundle IDs: {",
                                          "Lumora Applications Containing Watch App: [com.example.stopwatch]",
                                          "Lumora App Bundle ID To Extension Bundle ID: (null)"};
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
    EXPECT_NE(lines[10].find(std::string(kWatchApp) + ": 1"), std::string::npos) << lines[10];
}

} // namespace
} // namespace monitortest
