// wareferryd under svcmgr with hopd and the registry's daemons, the phone on the link: the
// sync service's requests answered over the link, a phone that floods the service with
// malformed messages, the first unlock's reunion sync, and removed system apps brought back
// from the asset catalog.
#include "appinstall/launch/FRYServiceDefinition.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/assets/KXAssetCatalog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/jqv/TrustStore.h"
#include "platform/prefs/Preferences.h"
#include "platform/simkernel/SimKernelControl.h"
#include "platform/tube/ExtensionSDK.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/RNApplicationWorkspace.h"
#include "tests/appinstall/FRYDaemonProcessFixture.h"
#include "tests/containers/UnlockedSystemBag.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"
#include "tools/workspacectl/FixtureApp.h"
#include "workspace/launch/WSServiceDefinition.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

// Runs the daemon and its neighbours on a simulated device and talks to its sync service as the
// phone would. Messages are dictionaries whose "T" is the type; the answers checked here carry the
// request's type plus one, such as 21 and 22. answerTo() sends a request, acknowledges what the
// watch sends and picks out the matching answer. Other sends go to others_, from which
// unsolicited() later takes the daemon's own messages. Installs and removals go on after the
// answer, so tests poll the registry or the log for their end.
constexpr const char* kPhone = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";
constexpr const char* kService = "com.velbin.private.quorl.appsyncferry";

class FRYSyncProcessTest : public ::testing::Test {
protected:
    FRYSyncProcessTest()
        : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true, false}) {}

    void SetUp() override {
        // A skip in SetUp also skips the test body, so link_ stays null without being used.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the registry's daemons run as their own users";
        // The registry and the link are set up on the device before the daemon under test starts.
        // The fatal-failure wrapper is needed because an ASSERT inside a helper ends just that
        // helper.
        ASSERT_NO_FATAL_FAILURE(frytest::addRegistryAndLink(device_));
        ASSERT_NO_FATAL_FAILURE(frytest::startWithWareferry(
            device_, appinstall::FRYServiceDefinition(appinstall::FRYBuiltProgramPath())));
        ASSERT_TRUE(frytest::connectPhone(link_));
        ASSERT_TRUE(frytest::waitServing(device_));
    }

    // A refused send gives nullopt without failing the test, which is what answerTo() needs for
    // its retries.
    std::optional<std::string> trySend(const Dictionary& message, bool expectsResponse = true) {
        phone::SendOptions options;
        options.expectsPeerResponse = expectsResponse;
        auto id = link_->sendMessage(kService, message, options);
        return id.ok() ? std::optional<std::string>(*id) : std::nullopt;
    }
    // For sends that have to be accepted: a refusal is recorded as a failure, but the test
    // continues with an empty identifier.
    std::string send(const Dictionary& message, bool expectsResponse = true) {
        auto id = trySend(message, expectsResponse);
        EXPECT_TRUE(id);
        return id.value_or(std::string());
    }

    // The watch's answer to the request, skipping its other sends; retried while wareferryd
    // still starts its service.
    std::optional<phone::LinkSend> answerTo(const Dictionary& message) {
        // Each try sends the request anew under a new identifier, so the daemon may handle a
        // request more than once. A late answer to an earlier try no longer matches and goes to
        // others_.
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Refused by hopd while nobody listens on the service yet.
            const auto id = trySend(message);
            if (!id) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            // The inner loop ends when the link has been quiet for two seconds, and the next try
            // begins. Other sends are acknowledged as well, so they do not stay open on the link.
            while (auto sent = link_->nextSend(std::chrono::seconds(2))) {
                (void)link_->ack(sent->identifier, true);
                if (sent->service == kService && sent->incomingResponseIdentifier == *id)
                    return sent;
                // Kept and not dropped, because the reunion syncs counted by unsolicited() can
                // arrive while a test waits for some other answer.
                others_.push_back(*sent);
            }
        }
        return std::nullopt;
    }

    std::string log() const { return frytest::wareferryLog(device_); }
    // Counts over the whole log so far, so a test can demand exactly one line, or none.
    size_t logged(const std::string& line) const { return frytest::occurrences(log(), line); }
    // The watch's sends of the sync service that answer nothing: its own notes and syncs.
    std::vector<phone::LinkSend> unsolicited(uint64_t type);

    testsupport::Device device_;
    std::unique_ptr<phone::PhoneLink> link_;
    std::vector<phone::LinkSend> others_; // sends answerTo skipped
};

// Gives 0 for a payload that is no dictionary or has no "T", so such sends match none of the types
// the tests look for.
uint64_t typeOf(const phone::LinkSend& s) {
    return s.payload.isDictionary() ? platform::getOr<uint64_t>(s.payload.asDictionary(), "T", 0)
                                    : 0;
}

TEST_F(FRYSyncProcessTest, ThePhoneGetsTheReunionSyncAndTheProfiles) {
    // The same type 2 message also comes unasked; here it counts as the answer because it carries
    // the request's identifier.
    auto reunion = answerTo({{"T", 1}});
    ASSERT_TRUE(reunion);
    EXPECT_EQ(typeOf(*reunion), 2u);
    EXPECT_EQ(reunion->priority, 200);
    ASSERT_TRUE(reunion->payload.isDictionary());
    EXPECT_TRUE(platform::get<Array>(reunion->payload.asDictionary(), "IA"));
    EXPECT_TRUE(platform::get<Array>(reunion->payload.asDictionary(), "IP"));

    // The three bytes are plain text, and the refusal still comes as a regular type 7 answer with
    // its codes in "E" and "JQVE".
    auto install = answerTo({{"T", 6}, {"PD", Data{'n', 'o', 't'}}});
    ASSERT_TRUE(install);
    EXPECT_EQ(install->payload, Value(Dictionary{{"T", 7}, {"E", 23}, {"JQVE", 0}}));
    auto list = answerTo({{"T", 8}});
    ASSERT_TRUE(list);
    EXPECT_EQ(typeOf(*list), 9u);
    EXPECT_TRUE(platform::get<Dictionary>(list->payload.asDictionary(), "PX"));
    // No app with this identifier has been installed by the test, so the answer has an "E". The
    // update for an installed app, tested further down, is answered with type 11 and nothing else.
    auto prefs = answerTo({{"T", 10}, {"PF", Dictionary{{"k", 1}}}, {"BI", "com.example.none"}});
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->payload, Value(Dictionary{{"T", 11}, {"E", 19}}));
}

TEST_F(FRYSyncProcessTest, AFloodOfMalformedMessagesNeitherStallsNorEndsTheDaemon) {
    // Waits until the service answers. The sends in the flood are not retried, and each refused
    // one would count as a failure.
    ASSERT_TRUE(answerTo({{"T", 1}}));
    const pid_t pid = device_.servicePid(appinstall::kFRYServiceLabel);
    // Covers a type of 0, the watch's own answer type 2, a type given as text, no type at all, and
    // known types whose members are missing or of the wrong kind.
    const Dictionary bad[] = {
        {{"T", 0}},
        {{"T", 2}},
        {{"T", "1"}},
        {},
        {{"T", 3}, {"BL", "com.velbin.x"}},
        {{"T", 3}, {"BL", Array{1, Dictionary{}}}},
        {{"T", 6}, {"PD", "text"}},
        {{"T", 6}, {"PD", Data(256 * 1024, 0xAB)}},
        {{"T", 8}, {"BI", Array{}}},
        {{"T", 10}, {"PF", "x"}, {"BI", 5}},
        {{"T", 12}, {"PI", Data{1}}},
        {{"T", 21}, {"BL", "x"}, {"DL", true}},
        {{"T", 21}, {"DL", true}},
    };
    // 20 rounds of 13 messages make 260. Even rounds ask for a response and odd ones do not, so
    // each message is met in both forms.
    for (int round = 0; round < 20; ++round)
        for (const auto& m : bad)
            send(m, round % 2 == 0);
    // Sent behind the flood: an answer shows that the daemon has worked its way through or past
    // it. Replies to the bad messages are set aside by answerTo().
    auto reunion = answerTo({{"T", 1}});
    ASSERT_TRUE(reunion);
    EXPECT_EQ(typeOf(*reunion), 2u);
    // The service manager could have started a new process after a crash, and that one would
    // answer too; the unchanged pid rules this out.
    EXPECT_EQ(device_.servicePid(appinstall::kFRYServiceLabel), pid);
}

// Looks at the sends already collected in others_, in order of arrival, and does not read the
// link. The empty response identifier separates the daemon's own type 2 messages from late answers
// to type 1 requests.
std::vector<phone::LinkSend> FRYSyncProcessTest::unsolicited(uint64_t type) {
    std::vector<phone::LinkSend> out;
    for (const auto& s : others_)
        if (s.service == kService && s.incomingResponseIdentifier.empty() && typeOf(s) == type)
            out.push_back(s);
    return out;
}

// The lock-status notifications of the real key store: the first one after the first unlock
// sends one reunion sync and ends the registration; later ones send nothing. A fresh device's
// registry counts as rebuilt, so the app-list watcher sends a reunion sync of its own first.
TEST_F(FRYSyncProcessTest, TheFirstUnlockSendsOneReunionSync) {
    constexpr const char* kAnnounced = "device just got first unlocked, performing a reunion sync";
    // Empties the link into others_ before each look at the condition, so that unsolicited()
    // inside the condition sees the newest sends.
    auto drainUntil = [&](const std::function<bool()>& done) {
        return testsupport::waitUntil(
            [&] {
                while (auto sent = link_->nextSend(std::chrono::milliseconds(200))) {
                    (void)link_->ack(sent->identifier, true);
                    others_.push_back(*sent);
                }
                return done();
            },
            std::chrono::seconds(30));
    };
    auto before = answerTo({{"T", 21}, {"BL", Array{"com.example.watchapp"}}});
    ASSERT_TRUE(before);
    EXPECT_EQ(before->payload, Value(Dictionary{{"T", 22}, {"BL", Array{}}}))
        << "nothing is done before the unlock";
    // This first sync is the app-list watcher's. Waiting for it here keeps it from being mistaken
    // for the one that the unlock causes.
    ASSERT_TRUE(drainUntil([&] { return unsolicited(2).size() == 1; })) << log();
    // The sync seen so far did not come from the unlock path, which logs this line.
    EXPECT_EQ(logged(kAnnounced), 0u);

    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    // Waits for two or more and not for exactly two: a surplus sync then ends the wait at once and
    // is reported by the exact check below, where an equality could run into the timeout.
    ASSERT_TRUE(drainUntil([&] { return unsolicited(2).size() >= 2; })) << log();
    auto reunion = unsolicited(2);
    ASSERT_EQ(reunion.size(), 2u);
    // Arrival order is kept, so index 1 is the sync that followed the unlock.
    EXPECT_EQ(reunion[1].priority, 200);
    ASSERT_TRUE(reunion[1].payload.isDictionary());
    EXPECT_TRUE(platform::get<Array>(reunion[1].payload.asDictionary(), "IA"));
    EXPECT_EQ(logged(kAnnounced), 1u);

    // Locked and unlocked again: the key store posts twice more, nobody listens.
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(true).ok());
    ASSERT_TRUE(platform::simkernel::setDeviceLocked(false).ok());
    // The round trip gives an unwanted sync the chance to arrive ahead of the answer and be
    // collected. The answer itself carries an identifier, so unsolicited() would not count it.
    ASSERT_TRUE(answerTo({{"T", 1}}));
    EXPECT_EQ(unsolicited(2).size(), 2u);
    EXPECT_EQ(logged(kAnnounced), 1u);
}

// Type 21 once the device has been unlocked: the missing app's install is started and named
// in the reply, its asset comes from the catalog, and the registry installs it. Removed and
// asked for again, the asset is on the device already: purged, then installed afresh.
TEST_F(FRYSyncProcessTest, ARemovedSystemAppComesBackFromTheCatalog) {
    constexpr const char* kApp = "com.example.watchapp";
    const std::string item = device_.scratch("item");
    // Builds the app on disk; the next step packs just its Payload directory, at the top of the
    // archive.
    ASSERT_TRUE(
        workspacectl::makeFixtureItem(item, workspacectl::FixtureAppLayout{}, JQV_TEST_CERTS));
    const std::string archive = device_.scratch("app.tar");
    ASSERT_EQ(std::system(("tar -C '" + item + "' -cf '" + archive + "' Payload").c_str()), 0);
    // "AppBundleID" is the property that ties the catalog's asset to the app asked for.
    auto published = platform::assets::KXAssetCatalog::publish(
        "com.velbin.Kitshelf.SystemApp", Dictionary{{"AppBundleID", kApp}}, archive);
    ASSERT_TRUE(published) << published.error().description();
    // Before the first unlock a type 21 request is answered with an empty list and starts nothing,
    // so the unlock has to come before the request.
    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);

    auto& workspace = platform::workspace::RNApplicationWorkspace::defaultWorkspace();
    // An install in progress shows up in the registry as a placeholder, so being listed is not
    // enough. The proxy is fetched anew on each call to see the current state.
    auto installed = [&] {
        auto app = workspace.applicationProxyForIdentifier(kApp);
        return app && app->isInstalled() && !app->isPlaceholder();
    };
    auto started = answerTo({{"T", 21}, {"BL", Array{kApp}}});
    ASSERT_TRUE(started);
    // The reply names the apps whose install was started, not finished, which is why the registry
    // is polled next.
    EXPECT_EQ(started->payload, Value(Dictionary{{"T", 22}, {"BL", Array{kApp}}}));
    EXPECT_EQ(started->priority, 200);
    ASSERT_TRUE(testsupport::waitUntil(installed, std::chrono::seconds(60))) << log();
    // The coordinator's end is logged separately from the registry's change. Waiting for the first
    // line here gives the count of 2 at the end a fixed starting point.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return logged("Coordinator complete for com.example.watchapp") == 1;
    })) << log();

    // Installed now: nothing to start.
    auto again = answerTo({{"T", 21}, {"BL", Array{kApp}}});
    ASSERT_TRUE(again);
    // An app that is already installed is left out of the reply.
    EXPECT_EQ(again->payload, Value(Dictionary{{"T", 22}, {"BL", Array{}}}));

    // Type 3 removes the listed apps. The answer does not wait for the removal, so the test does
    // before it asks for the app again.
    ASSERT_TRUE(answerTo({{"T", 3}, {"BL", Array{kApp}}}));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !workspace.applicationProxyForIdentifier(kApp); }, std::chrono::seconds(30)));
    auto back = answerTo({{"T", 21}, {"BL", Array{kApp}}});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->payload, Value(Dictionary{{"T", 22}, {"BL", Array{kApp}}}));
    ASSERT_TRUE(testsupport::waitUntil(installed, std::chrono::seconds(60))) << log();
    // Exactly one line: the first install had to fetch the asset, and just the second one found it
    // left on the device.
    EXPECT_EQ(logged("Already had asset (will purge and retry)"), 1u);
    EXPECT_EQ(logged("purge successful - coordinator for com.example.watchapp"), 1u);
    // The purged try's cancellation did not end the observation of the fresh coordinator.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return logged("Coordinator complete for com.example.watchapp") == 2;
    })) << log();
}

// Type 21 with "DL": the removable built-in apps the list does not name go; the listed one
// and the wearer's own app stay.
TEST_F(FRYSyncProcessTest, ADeleteListKeepsOnlyTheListedRemovableSystemApps) {
    constexpr const char* kKept = "com.example.watchapp";
    constexpr const char* kDropped = "com.example.other";
    constexpr const char* kUsers = "com.example.users";
    // An ASSERT inside the lambda returns from the lambda alone, so the calls below are wrapped to
    // stop the test when publishing fails.
    auto publish = [&](const workspacectl::FixtureAppLayout& layout) {
        const std::string item = device_.scratch("item-" + layout.id);
        ASSERT_TRUE(workspacectl::makeFixtureItem(item, layout, JQV_TEST_CERTS));
        const std::string archive = device_.scratch(layout.id + ".tar");
        ASSERT_EQ(std::system(("tar -C '" + item + "' -cf '" + archive + "' Payload").c_str()), 0);
        ASSERT_TRUE(platform::assets::KXAssetCatalog::publish(
            "com.velbin.Kitshelf.SystemApp", Dictionary{{"AppBundleID", layout.id}}, archive));
    };
    // The default layout supplies the identifier com.example.watchapp, the same as kKept; the
    // other two layouts get their own id, name and group so that they do not collide with it.
    const workspacectl::FixtureAppLayout kept;
    workspacectl::FixtureAppLayout dropped;
    dropped.id = kDropped;
    dropped.name = "Other";
    dropped.group = "group.com.example.other";
    workspacectl::FixtureAppLayout users;
    users.id = kUsers;
    users.name = "Users";
    users.group = "group.com.example.users";
    ASSERT_NO_FATAL_FAILURE(publish(kept));
    ASSERT_NO_FATAL_FAILURE(publish(dropped));
    // This app is put on the device by the installer client and not published in the catalog, so
    // it stands for one the wearer installed.
    const std::string item = device_.hostPath("/private/var/mobile/Library/Caches/items/item");
    ASSERT_TRUE(workspacectl::makeFixtureItem(item, users, JQV_TEST_CERTS));
    auto installedUsers =
        device_.run(testsupport::builtProgram("tests/workspace/clients/workspace_client_installer"),
                    {"install", item});
    ASSERT_EQ(installedUsers.exitCode, 0) << installedUsers.out << installedUsers.err;
    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);

    auto& workspace = platform::workspace::RNApplicationWorkspace::defaultWorkspace();
    auto installed = [&](const char* id) {
        auto app = workspace.applicationProxyForIdentifier(id);
        return app && app->isInstalled() && !app->isPlaceholder();
    };
    auto started = answerTo({{"T", 21}, {"BL", Array{kKept, kDropped}}});
    ASSERT_TRUE(started);
    EXPECT_EQ(started->payload, Value(Dictionary{{"T", 22}, {"BL", Array{kKept, kDropped}}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return installed(kKept) && installed(kDropped); },
                                       std::chrono::seconds(60)))
        << log();
    // Checks the starting point: both apps are removable system apps. Otherwise kKept could
    // survive merely because it was not eligible for removal.
    for (const char* id : {kKept, kDropped}) {
        auto app = workspace.applicationProxyForIdentifier(id);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->applicationType(), std::optional<std::string>("System")) << id;
        EXPECT_TRUE(app->isDeletable()) << id;
    }

    // kKept is installed already, so nothing is started and the list in the reply is empty. The
    // reply does not mention the app that is about to go.
    auto kept21 = answerTo({{"T", 21}, {"BL", Array{kKept}}, {"DL", true}});
    ASSERT_TRUE(kept21);
    EXPECT_EQ(kept21->payload, Value(Dictionary{{"T", 22}, {"BL", Array{}}}));
    // The removal runs on after the reply. Its end also marks the moment from which the checks
    // that the other two are still there mean something.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !workspace.applicationProxyForIdentifier(kDropped); },
                               std::chrono::seconds(30)))
        << log();
    EXPECT_TRUE(installed(kKept));
    EXPECT_TRUE(installed(kUsers)) << "the wearer's own app is not built in";
    EXPECT_EQ(logged(std::string("Removing app that was not in the list of requested system "
                                 "apps: ") +
                     kDropped),
              1u);
    // The kept app must not even be picked for removal, which its presence in the registry alone
    // would not show.
    EXPECT_EQ(logged("Removing app that was not in the list of requested system apps: " +
                     std::string(kKept)),
              0u);
}

// The phone's preferences for an installed watch app land in the domain of its extension's
// group, inside that group's container, where the app reads them.
TEST_F(FRYSyncProcessTest, APreferencesUpdateIsWrittenIntoTheAppsGroupContainer) {
    constexpr const char* kApp = "com.example.watchapp";
    const workspacectl::FixtureAppLayout layout;
    const std::string item = device_.hostPath("/private/var/mobile/Library/Caches/items/item");
    ASSERT_TRUE(workspacectl::makeFixtureItem(item, layout, JQV_TEST_CERTS));
    auto installed =
        device_.run(testsupport::builtProgram("tests/workspace/clients/workspace_client_installer"),
                    {"install", item});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    auto app = platform::workspace::RNApplicationWorkspace::defaultWorkspace()
                   .applicationProxyForIdentifier(kApp);
    ASSERT_TRUE(app);
    std::string container;
    // The container belongs to the app's extension and not to the app itself, so it is looked up
    // through the plugin with the matching protocol and group.
    for (const auto& plugin : app->addonkitPlugins())
        if (plugin->protocol() == "com.velbin.dialkit" &&
            plugin->groupContainerURLs().count(layout.group))
            container = plugin->groupContainerURLs().at(layout.group);
    ASSERT_FALSE(container.empty()) << "the fixture's extension has its group container";
    // The registry may give the path as the device sees it or already under the device's root on
    // the host. rfind at position 0 tests for that prefix, so the root is not added twice.
    const std::string hostContainer =
        container.rfind(device_.root(), 0) == 0 ? container : device_.hostPath(container);

    const Dictionary preferences{{"volume", int64_t(7)}, {"theme", "dark"}};
    auto reply = answerTo({{"T", 10}, {"BI", kApp}, {"PF", preferences}});
    ASSERT_TRUE(reply);
    // No "E" member: success is a bare type 11.
    EXPECT_EQ(reply->payload, Value(Dictionary{{"T", 11}}));
    EXPECT_EQ(reply->priority, 300);
    // Read straight after the reply with no polling, so the daemon has to have written the values
    // before it answers.
    for (const auto& [key, value] : preferences)
        EXPECT_EQ(platform::prefs::copyAppValueWithContainer(key, layout.group, hostContainer),
                  value)
            << key;
}

// A coordinator this client made before wareferryd last ended, with its placeholder and
// options but no asset: the next start takes it back and fills in only what it lacks.
TEST_F(FRYSyncProcessTest, ACoordinatorLeftByAnEarlierRunIsTakenBackAtStart) {
    constexpr const char* kApp = "com.example.watchapp";
    const std::string item = device_.scratch("item");
    ASSERT_TRUE(
        workspacectl::makeFixtureItem(item, workspacectl::FixtureAppLayout{}, JQV_TEST_CERTS));
    const std::string archive = device_.scratch("app.tar");
    ASSERT_EQ(std::system(("tar -C '" + item + "' -cf '" + archive + "' Payload").c_str()), 0);
    // Published before the restart, because the new process looks for the asset as soon as it
    // takes the coordinator back.
    ASSERT_TRUE(platform::assets::KXAssetCatalog::publish(
        "com.velbin.Kitshelf.SystemApp", Dictionary{{"AppBundleID", kApp}}, archive));
    auto prepared =
        device_.run(testsupport::builtProgram("tests/workspace/clients/workspace_client_installer"),
                    {"prepare", kApp});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;

    // Remembered so that the replacement can be told from the process about to be killed.
    const pid_t before = device_.servicePid(appinstall::kFRYServiceLabel);
    // SIGKILL cannot be caught, so the daemon gets no chance to finish or cancel the coordinator
    // before it ends.
    ASSERT_EQ(::kill(before, SIGKILL), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const pid_t now = device_.servicePid(appinstall::kFRYServiceLabel);
            // A pid of 0 means that no process is running at the moment, and the old pid may still
            // be reported just after the kill; neither counts as restarted.
            return now != 0 && now != before;
        },
        std::chrono::seconds(30)));
    auto& workspace = platform::workspace::RNApplicationWorkspace::defaultWorkspace();
    // No request is sent in this test, so the install is completed by what the daemon does at its
    // start.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto app = workspace.applicationProxyForIdentifier(kApp);
            return app && app->isInstalled() && !app->isPlaceholder();
        },
        std::chrono::seconds(60)))
        << log();
    EXPECT_EQ(logged("Recovered <OWInitiatingAppInstallCoordinator"), 1u) << log();
    // The placeholder was there from the prepare step and must not be set a second time; the asset
    // was missing, so it is set once.
    EXPECT_EQ(logged("Set placeholder promise for com.example.watchapp"), 0u);
    EXPECT_EQ(logged("Set asset promise"), 1u);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return logged("Coordinator complete for com.example.watchapp") == 1;
    })) << log();
}

} // namespace
