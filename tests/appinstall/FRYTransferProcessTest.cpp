// wareferryd under svcmgr with hopd, workspaced, Bundlewright and crated on a fresh device: the
// phone streams the fixture watch app over the link, the daemon checks, extracts and has the
// registry install it, and reports each step back. Then what a hostile phone or a local user
// can do to it.
#include "appinstall/launch/FRYServiceDefinition.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/jqv/JQV.h"
#include "platform/jqv/TrustStore.h"
#include "platform/tube/ExtensionSDK.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/RNApplicationWorkspace.h"
#include "tests/appinstall/FRYDaemonProcessFixture.h"
#include "tests/appinstall/FRYPhoneTransferOpening.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneAppTransfer.h"
#include "tools/phone/PhoneLink.h"
#include "tools/workspacectl/FixtureApp.h"
#include "workspace/launch/WSServiceDefinition.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace ws = platform::workspace;
using phone::PhoneAppTransfer;
using platform::Data;
using platform::Dictionary;
using platform::Value;

constexpr const char* kPhone = "3D5E7A10-2B4C-4F6E-8A9B-1C2D3E4F5A6B";
constexpr const char* kApp = "com.example.watchapp";
// A path inside the device, so it goes through device_.hostPath() before the host's filesystem is
// touched. Its last component is spelled out again wherever a test has the mobile user swap the
// folder, so the two must change together.
constexpr const char* kStaging = "/private/var/mobile/Library/Caches/com.velbin.Wareferry.staging";
// Serves as user and group id alike, in the children that become the user and in the chown calls.
constexpr uid_t kMobile = 501;

// What the mobile user can do in a folder of its own: move `name` aside and put a link to
// `target` in its place. Done by a child that has become the user, through a descriptor of
// the folder, since the user cannot pass through the test's own folders above it.
bool replaceByLinkAsMobile(const std::string& folder, const char* name, const std::string& target) {
    // Opened while the process is still root. The child inherits the descriptor across fork and
    // never calls exec, so O_CLOEXEC does not take it away.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped first: once setuid has given up root, the process may no longer
        // change its group. The exit codes 2, 3 and 4 mark the step that failed, though the parent
        // folds them all into false.
        if (::setgid(kMobile) != 0 || ::setuid(kMobile) != 0)
            ::_exit(2);
        const std::string moved = std::string(name) + ".moved";
        // A missing `name` is accepted, since the daemon may not have created the folder yet; the
        // link is then simply planted. With "Wareferry" the old folder ends up as
        // "Wareferry.moved" beside the link.
        if (::renameat(fd, name, fd, moved.c_str()) != 0 && errno != ENOENT)
            ::_exit(3);
        ::_exit(::symlinkat(target.c_str(), fd, name) == 0 ? 0 : 4);
    }
    ::close(fd);
    int status = 0;
    // The child always leaves through _exit, so only the parent gets here, and `child > 0` rules
    // out a failed fork before waitpid is asked about pid -1.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The mobile user moves `name` aside in its folder and puts `replacement` there: a link to
// it, or the folder of that name beside it moved in.
bool swapAsMobile(const std::string& folder, const char* name, const std::string& replacement,
                  bool asLink) {
    // As in replaceByLinkAsMobile, root opens the folder and the child works relative to the
    // descriptor after becoming the user.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kMobile) != 0 || ::setuid(kMobile) != 0)
            ::_exit(2);
        const std::string moved = std::string(name) + ".moved";
        // Unlike replaceByLinkAsMobile, a missing `name` is a failure here: the swap only means
        // something if the daemon's folder was there to be moved aside.
        if (::renameat(fd, name, fd, moved.c_str()) != 0)
            ::_exit(3);
        // For a link, `replacement` is the text stored in it, so callers pass a full path. For a
        // folder it is resolved against `fd`, so a bare name such as "planted" is enough, and that
        // name is gone afterwards.
        const int rc = asLink ? ::symlinkat(replacement.c_str(), fd, name)
                              : ::renameat(fd, replacement.c_str(), fd, name);
        ::_exit(rc == 0 ? 0 : 4);
    }
    ::close(fd);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Uses lchown so that a link in the tree changes owner itself instead of the file it points to.
// The iterator does not yield the root, hence the separate call for it.
void chownTree(const std::string& root, uid_t uid) {
    ::lchown(root.c_str(), uid, uid);
    for (const auto& e : fs::recursive_directory_iterator(root))
        ::lchown(e.path().c_str(), uid, uid);
}

// The whole message the watch is expected to send. Tests compare complete dictionaries, so a key
// beyond T and ER makes the comparison fail just as a wrong value does.
Dictionary reply(uint64_t t, int64_t er) {
    return {{"T", t}, {"ER", er}};
}
// Gives 0 for a message without T, which equals none of the types the tests look for.
uint64_t typeOf(const Dictionary& d) {
    return platform::getOr<uint64_t>(d, "T", 0);
}

// Each test gets its own device. SetUp prepares the registry, the link and the app to send but
// leaves wareferryd out; a test plants whatever it needs, calls startDevice() and only then
// open(). On an open stream, stream() carries the exchange up to the transfer-done message, the
// test sends the go-ahead or a cancel itself, and untilDone() collects what follows.
class FRYTransferProcessTest : public ::testing::Test {
protected:
    // The watchdog test relies on the time scale: 300 of the daemon's seconds have to pass within
    // a wait of 20 real ones, so the scale must be at least 15.
    FRYTransferProcessTest()
        : device_(testsupport::DeviceOptions{false, testsupport::kTestTimeScale, true, false}) {}

    void SetUp() override {
        // Root is also what lets the tests hand folders to the mobile user and fork children that
        // become that user. Skipping here keeps the test body from running at all.
        if (::geteuid() != 0)
            GTEST_SKIP() << "the installer hands staged items to the install daemon's user";
        ASSERT_NO_FATAL_FAILURE(frytest::addRegistryAndLink(device_));
        // archive() packs whatever item_ names when it is called, so a test can point item_ at
        // another folder before it streams.
        item_ = device_.scratch("item");
        ASSERT_TRUE(workspacectl::makeFixtureItem(item_, layout_, JQV_TEST_CERTS));
    }

    void TearDown() override {
        if (HasFailure())
            std::fprintf(stderr, "==> Wareferry.log <==\n%s\n", log().c_str());
    }

    // wareferryd joins last, so the tests can plant things before its first start.
    void startDevice() {
        // The order matters: the daemon is started, then the phone connects, and only then is
        // there a wait until transfers are served.
        ASSERT_NO_FATAL_FAILURE(frytest::startWithWareferry(
            device_, appinstall::FRYServiceDefinition(appinstall::FRYBuiltProgramPath())));
        ASSERT_TRUE(connectPhone());
        ASSERT_TRUE(frytest::waitServing(device_));
    }

    // Fills link_ and may replace the link held there; open() uses it again as the reconnect step.
    bool connectPhone() { return frytest::connectPhone(link_); }

    // A stream the watch opened for a transfer; retried while wareferryd still starts.
    std::optional<PhoneAppTransfer> open() {
        // The link is passed as a function and not as a reference because a reconnect can put a
        // new object in link_; looking it up on each use avoids a dangling one.
        auto t = frytest::openTransfer([&]() -> phone::PhoneLink& { return *link_; }, kPhone,
                                       [&] { return connectPhone(); });
        // The caller receives the stream by move and owns it. Failure is recorded without ending
        // the test, so callers assert on the returned optional before using it.
        if (t.ok())
            return std::move(*t);
        ADD_FAILURE() << "no stream: " << t.error().description();
        return std::nullopt;
    }

    // Packs item_ anew on each call. If packing fails the result is empty and the expectation has
    // already marked the test as failed.
    Data archive() {
        auto packed = PhoneAppTransfer::packDirectory(item_);
        EXPECT_TRUE(packed.ok());
        return packed.ok() ? *packed : Data{};
    }
    // The announced size is a flat 64 MiB (64 << 20 = 67,108,864 bytes) and not the length of
    // archive(). P and UI come back in the daemon's log: false and true read as "(p = N, ui = Y)".
    Dictionary hello(bool placeholder, uint64_t size = 64 << 20) {
        return {{"T", 1}, {"SZ", size}, {"WI", kApp}, {"P", placeholder}, {"UI", true}};
    }
    // Hello and archive; the transfer-done message.
    std::optional<Dictionary> stream(PhoneAppTransfer& t, bool placeholder, size_t frames = 20) {
        // The archive follows only after the hello has been answered. The message returned is the
        // one after the last piece, or nothing if none came, so callers compare it with reply(3,
        // 0) themselves.
        EXPECT_TRUE(t.sendDictionary(hello(placeholder)));
        auto h = t.next();
        EXPECT_EQ(h, std::optional<Dictionary>(reply(2, 0)));
        for (const auto& piece : PhoneAppTransfer::split(archive(), frames))
            EXPECT_TRUE(t.sendData(piece));
        return t.next();
    }
    // Every message up to and with the install-done (or cancelled, or reset) one.
    std::vector<Dictionary> untilDone(PhoneAppTransfer& t) {
        // Ends as well when next() yields nothing, so the list can be empty or stop at a progress
        // message. Callers therefore check that it is not empty and then look at back().
        std::vector<Dictionary> out;
        while (auto m = t.next()) {
            out.push_back(*m);
            if (typeOf(*m) == 6 || typeOf(*m) == 8 || typeOf(*m) == 9)
                break;
        }
        return out;
    }
    // A staging root that does not exist counts as empty. The checks take an error code so that a
    // folder vanishing in between does not throw; most callers poll this while the daemon is still
    // cleaning up.
    bool stagingEmpty() const {
        std::error_code ec;
        const std::string root = device_.hostPath(kStaging);
        return !fs::exists(root, ec) || fs::is_empty(root, ec);
    }
    std::string log() const { return frytest::wareferryLog(device_); }

    // Declared before link_, and members are destroyed in reverse order, so the phone's link goes
    // away before the device it is connected to.
    testsupport::Device device_;
    // Describes the app that makeFixtureItem builds. SetUp has already built one from the
    // defaults, so a test that changes the layout has to build its item again.
    workspacectl::FixtureAppLayout layout_;
    std::string item_;
    std::unique_ptr<phone::PhoneLink> link_;
};

// Two transfers of the same app, first as a placeholder and then in full. The second is taken
// apart step by step to check the staging folder, the progress, the settings, the profile and the
// log.
TEST_F(FRYTransferProcessTest, ThePhoneInstallsAWatchAppThroughTheRegistry) {
    startDevice();
    // The phone sends the placeholder first, then the app itself.
    {
        auto t = open();
        ASSERT_TRUE(t);
        EXPECT_EQ(stream(*t, true), std::optional<Dictionary>(reply(3, 0)));
        // Type 4 is the phone's go-ahead. A successful transfer-done message does not start the
        // install; the registry is brought in only after this.
        ASSERT_TRUE(t->sendDictionary({{"T", 4}}));
        auto done = untilDone(*t);
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back(), reply(6, 0));
    }
    auto& workspace = ws::RNApplicationWorkspace::defaultWorkspace();
    // Asked with `true` while the placeholder is all that has been sent. The lookup after the
    // second transfer leaves the flag out and must find an app that is no placeholder.
    ASSERT_TRUE(workspace.applicationProxyForIdentifier(kApp, true));

    auto t = open();
    ASSERT_TRUE(t);
    // Sent by hand instead of through stream(), so that the staging root can be looked at between
    // the answer and the first piece of the archive.
    ASSERT_TRUE(t->sendDictionary(hello(false)));
    EXPECT_EQ(t->next(), std::optional<Dictionary>(reply(2, 0)));
    std::vector<std::string> staged;
    for (const auto& e : fs::directory_iterator(device_.hostPath(kStaging)))
        staged.push_back(e.path().filename());
    // Exactly one entry also shows that the placeholder's transfer left nothing behind. The
    // assertion is fatal because staged[0] is read next.
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].rfind("com.example.watchapp_", 0), 0u);
    // The name is the app's identifier, an underscore and six more characters: 20 + 1 + 6 = 27.
    // The Xs only supply the length and are not compared.
    EXPECT_EQ(staged[0].size(), std::string("com.example.watchapp_XXXXXX").size());
    EXPECT_NE(log().find("Preflight complete for com.example.watchapp (p = N, ui = Y)"),
              std::string::npos);
    for (const auto& piece : PhoneAppTransfer::split(archive(), 20))
        ASSERT_TRUE(t->sendData(piece));
    EXPECT_EQ(t->next(), std::optional<Dictionary>(reply(3, 0)));
    // The watch marks the archive complete right after telling the phone.
    std::shared_ptr<ws::RNInstallProgress> progress;
    // The progress is fetched again on each poll, and the last one fetched stays in `progress` for
    // the checks below. If the wait times out it may still be null, hence the assertion after it.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        progress = workspace.installProgressForApplication(
            workspace.applicationProxyForIdentifier(kApp, true), 0);
        return progress && platform::getOr<bool>(progress->state(), "phaseFinished", false);
    }));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->totalUnitCount(), 1000);
    EXPECT_EQ(progress->completedUnitCount(), 1000);
    EXPECT_EQ(progress->installState(), ws::kRNInstallStateArchiveComplete);

    // Read from the unpacked item on the host, so the bytes sent under PD are those of the profile
    // embedded in the app itself.
    const std::string profilePath = item_ + "/Payload/Example.app/embedded.mobileprovision";
    std::ifstream in(profilePath, std::ios::binary);
    const Data profile(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(profile.empty());
    // The go-ahead carries extras this time: the pair k = v under SE has to turn up in the group's
    // preferences file below, and PD carries the profile.
    ASSERT_TRUE(t->sendDictionary(
        {{"T", 4}, {"SE", Dictionary{{"k", "v"}}}, {"PD", Dictionary{{"p1", profile}}}}));
    auto done = untilDone(*t);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), reply(6, 0));
    // The registry's own steps, each as a fraction.
    std::vector<double> fractions;
    // Leaves out the last message, which is the install-done one. With six progress messages
    // `done` holds seven, and i runs from 0 to 5.
    for (size_t i = 0; i + 1 < done.size(); ++i) {
        EXPECT_EQ(typeOf(done[i]), 5u);
        // The default of -1 makes a message without PG show up as a mismatch in the list instead
        // of passing for a real fraction.
        fractions.push_back(platform::getOr<double>(done[i], "PG", -1));
    }
    EXPECT_EQ(fractions, (std::vector<double>{0.1, 0.3, 0.5, 0.7, 0.9, 1.0}));

    auto app = workspace.applicationProxyForIdentifier(kApp);
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->isPlaceholder());
    // Looks for the dialkit plugin that has a group container; that folder is where the settings
    // sent with the go-ahead are expected.
    std::string group;
    for (const auto& plugin : app->addonkitPlugins())
        if (plugin->protocol() == std::optional<std::string>("com.velbin.dialkit") &&
            !plugin->groupContainerURLs().empty())
            group = plugin->groupContainerURLs().begin()->second;
    ASSERT_FALSE(group.empty());
    const std::string domain = layout_.group;
    // The container may be given as a host path or as a path inside the device. `rfind(root, 0) ==
    // 0` tests for a prefix, so a path already under the device's root is used as it is and is not
    // mapped twice.
    std::string hostGroup = group.rfind(device_.root(), 0) == 0 ? group : device_.hostPath(group);
    auto prefs =
        platform::readPropertyListFile(hostGroup + "/Library/Preferences/" + domain + ".plist");
    ASSERT_TRUE(prefs.ok());
    EXPECT_EQ(platform::getOr<std::string>(prefs->asDictionary(), "k", ""), "v");
    int profiles = 0;
    JQVEnumerateInstalledProvisioningProfiles([&](const JQVProfileRef&) { ++profiles; });
    EXPECT_GE(profiles, 1);
    // Polled because the staged folder may still be there for a moment after the install-done
    // message has reached the phone.
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
    EXPECT_NE(log().find("Install succeeded for com.example.watchapp (p = N, ui = Y)"),
              std::string::npos);
}

// What the conduit and its neighbours take from the registry, asked of workspaced after the
// phone installed the fixture app (and its placeholder before it).
TEST_F(FRYTransferProcessTest, TheRegistryAnswersEachCallTheConduitMakes) {
    startDevice();
    auto& workspace = ws::RNApplicationWorkspace::defaultWorkspace();
    // Records the apps named in install notifications. The callback and the polling row below both
    // reach `installed` through the mutex.
    struct Observer : ws::RNApplicationWorkspaceObserverProtocol {
        void applicationsDidInstall(const ws::ProxyList& apps) override {
            std::lock_guard lock(mutex);
            for (const auto& a : apps)
                installed.push_back(a->bundleIdentifier().value_or(""));
        }
        std::mutex mutex;
        std::vector<std::string> installed;
    };
    // Added before the transfers, otherwise the notifications they cause could be missed.
    auto observer = std::make_shared<Observer>();
    workspace.addObserver(observer);
    platform::Uuid before;
    uint64_t sequenceBefore = 0;
    // Taken before anything is installed. The matching row then wants the same UUID with a higher
    // sequence number.
    ASSERT_TRUE(workspace.getKnowledgeUUID(&before, &sequenceBefore));
    for (bool placeholder : {true, false}) {
        auto t = open();
        ASSERT_TRUE(t);
        EXPECT_EQ(stream(*t, placeholder), std::optional<Dictionary>(reply(3, 0)));
        ASSERT_TRUE(t->sendDictionary({{"T", 4}}));
        // Only asks that some answer came; whether the install worked is left to the rows.
        ASSERT_FALSE(untilDone(*t).empty());
    }
    auto app = workspace.applicationProxyForIdentifier(kApp);
    ASSERT_TRUE(app);
    // One call and the condition it must meet. The name is printed when the condition fails, and
    // the check does not run until the loop reaches it.
    struct Row {
        const char* call;
        std::function<bool()> holds;
    };
    // The order counts: the rows that only read come first, and the two that uninstall something
    // stand at the end so they cannot disturb the others.
    const Row rows[] = {
        {"applicationProxyForIdentifier:",
         [&] { return app->bundleIdentifier() == std::optional<std::string>(kApp); }},
        {"applicationType",
         [&] {
             return app->applicationType() == std::optional<std::string>(ws::RNUserApplicationType);
         }},
        {"installed, not a placeholder",
         [&] { return app->isInstalled() && !app->isPlaceholder(); }},
        {"applicationIsInstalled:",
         [&] {
             // The identifier that was never installed catches a registry that answers yes to
             // everything.
             return workspace.applicationIsInstalled(kApp) &&
                    !workspace.applicationIsInstalled("com.example.none");
         }},
        {"addonkitPlugins with protocol and groupContainerURLs",
         [&] {
             for (const auto& p : app->addonkitPlugins())
                 if (p->protocol() == std::optional<std::string>("com.velbin.dialkit") &&
                     p->groupContainerURLs().count(layout_.group))
                     return true;
             return false;
         }},
        {"companionApplicationIdentifier",
         [&] {
             return app->companionApplicationIdentifier() ==
                    std::optional<std::string>(layout_.companion);
         }},
        {"applicationProxyForCompanionIdentifier:",
         [&] {
             auto c = workspace.applicationProxyForCompanionIdentifier(layout_.companion);
             return c && c->bundleIdentifier() == std::optional<std::string>(kApp);
         }},
        {"addonKitProxyForIdentifier:",
         [&] {
             auto p = workspace.addonKitProxyForIdentifier("com.example.watchapp.extension");
             return p && p->dataContainerURL();
         }},
        {"enumerateBundlesOfType:block: 1",
         [&] {
             bool found = false;
             workspace.enumerateBundlesOfType(ws::kRNBundleTypeInstalledApplications, [&](auto p) {
                 // Or-ed together, so a bundle listed after the app does not reset the result.
                 found |= p->bundleIdentifier() == std::optional<std::string>(kApp);
             });
             return found;
         }},
        {"allInstalledApplications",
         [&] {
             for (const auto& p : workspace.allInstalledApplications())
                 if (p->bundleIdentifier() == std::optional<std::string>(kApp))
                     return true;
             return false;
         }},
        {"getKnowledgeUUID:andSequenceNumber:",
         [&] {
             platform::Uuid uuid;
             uint64_t sequence = 0;
             return workspace.getKnowledgeUUID(&uuid, &sequence) && uuid == before &&
                    sequence > sequenceBefore;
         }},
        {"applicationsDidInstall:",
         [&] {
             // The notification can arrive after the phone has its answer, so this polls. The lock
             // is held only within one poll, which lets the callback in between. One or more is
             // enough, since the placeholder and the app may each be announced.
             return testsupport::waitUntil([&] {
                 std::lock_guard lock(observer->mutex);
                 return std::count(observer->installed.begin(), observer->installed.end(), kApp) >=
                        1;
             });
         }},
        {"installProgressForApplication:withPhase: keeps the watch's counts",
         [&] {
             // Asked after the install has ended: the total of 1000 and the archive-complete state
             // must still be those reached during the transfer.
             auto p = workspace.installProgressForApplication(
                 workspace.applicationProxyForIdentifier(kApp, true), 0);
             return p && p->phase() == 0 && p->totalUnitCount() == 1000 &&
                    p->installState() == ws::kRNInstallStateArchiveComplete;
         }},
        {"installPhaseFinishedForProgress:",
         [&] {
             auto p = workspace.installProgressForApplication(
                 workspace.applicationProxyForIdentifier(kApp, true), 0);
             // Both halves count: a real progress is accepted and a null one is refused.
             return p && workspace.installPhaseFinishedForProgress(p) &&
                    !workspace.installPhaseFinishedForProgress(nullptr);
         }},
        {"uninstallApplication:withOptions: placeholders only keeps the app",
         [&] {
             // Whatever it answers with no placeholder left, the installed app stays.
             workspace.uninstallApplication(
                 kApp, Value(Dictionary{{ws::kRNUninstallPlaceholdersOnlyKey, true}}));
             return workspace.applicationIsInstalled(kApp);
         }},
        {"uninstallApplication:withOptions:error:usingBlock: user data only",
         [&] {
             // Success alone is not enough; the app must still be installed once its user data has
             // been removed.
             platform::Error error;
             return workspace.uninstallApplication(
                        kApp, Value(Dictionary{{ws::RNUninstallUserDataOnly, true}}), &error,
                        [](const Dictionary&) {}) &&
                    workspace.applicationIsInstalled(kApp);
         }},
    };
    // Uses EXPECT so that one failing row does not hide the ones after it.
    for (const auto& row : rows)
        EXPECT_TRUE(row.holds()) << row.call;
    workspace.removeObserver(observer);
}

TEST_F(FRYTransferProcessTest, AnAppTheRegistryRefusesIsReportedOnce) {
    // Set before the item is built again. item_ is pointed at the new folder within the call, so
    // stream() later sends the altered app.
    layout_.tamper = true;
    ASSERT_TRUE(workspacectl::makeFixtureItem(item_ = device_.scratch("tampered"), layout_,
                                              JQV_TEST_CERTS));
    startDevice();
    auto t = open();
    ASSERT_TRUE(t);
    // The transfer itself still succeeds; the refusal comes only after the go-ahead, when the
    // registry examines the app.
    EXPECT_EQ(stream(*t, false), std::optional<Dictionary>(reply(3, 0)));
    ASSERT_TRUE(t->sendDictionary({{"T", 4}}));
    auto done = untilDone(*t);
    ASSERT_FALSE(done.empty());
    const Dictionary& last = done.back();
    EXPECT_EQ(typeOf(last), 6u);
    EXPECT_EQ(platform::getOr<int64_t>(last, "ER", 0), 17);
    EXPECT_EQ(platform::getOr<std::string>(last, "ME", ""), "ApplicationVerificationFailed");
    EXPECT_EQ(platform::getOr<int64_t>(last, "MEX", 0), 13);
    // Only the presence of MED is checked, so its content can change without breaking the test.
    EXPECT_TRUE(last.count("MED"));
    // Nothing after it, and the next transfer is served.
    EXPECT_FALSE(t->next(std::chrono::milliseconds(300)));
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
    auto next = open();
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->sendDictionary(hello(false)));
    EXPECT_EQ(next->next(), std::optional<Dictionary>(reply(2, 0)));
}

// The archive is sent in full but the go-ahead never follows, which leaves the daemon waiting for
// the phone.
TEST_F(FRYTransferProcessTest, ASilentPhoneIsShutDownAfterTheWatchdog) {
    startDevice();
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(stream(*t, false), std::optional<Dictionary>(reply(3, 0)));
    // 300 s on the daemon's scaled clock.
    EXPECT_FALSE(t->next(std::chrono::seconds(20)));
    // An empty next() would also come from a plain timeout, so the end of the stream is checked
    // separately.
    EXPECT_TRUE(t->shutDown());
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
    EXPECT_NE(
        log().find(
            "Didn't get expected message from companion after 300 seconds. Resetting socket."),
        std::string::npos);
}

TEST_F(FRYTransferProcessTest, AHostilePhoneStallsNothing) {
    startDevice();
    // Compared again at the end: a daemon that crashed and was restarted would serve the last
    // transfer too, but under another pid.
    const pid_t pid = device_.servicePid(appinstall::kFRYServiceLabel);
    // A stream that never reads what the watch answers, flooded with hellos and bad data.
    auto deaf = open();
    ASSERT_TRUE(deaf);
    // Up to 2000 rounds, about 8 MB of data pieces, ending early once a hello can no longer be
    // sent.
    for (int i = 0; i < 2000 && deaf->sendDictionary(hello(false)); ++i)
        deaf->sendData(Data(4096, 0x41));
    // A frame announcing 4 GiB, then a partial one.
    auto huge = open();
    ASSERT_TRUE(huge);
    // One leading byte and a four-byte length of 4,294,967,295, with no payload after it.
    // MSG_NOSIGNAL makes a stream the daemon has already closed return an error instead of ending
    // the test with SIGPIPE.
    const uint8_t header[5] = {2, 0xff, 0xff, 0xff, 0xff};
    ::send(huge->stream(), header, sizeof header, MSG_NOSIGNAL);
    auto partial = open();
    ASSERT_TRUE(partial);
    // Three of the five header bytes, so even the length is incomplete and the daemon is left
    // waiting in the middle of a header.
    const uint8_t half[3] = {1, 0x10, 0};
    ::send(partial->stream(), half, sizeof half, MSG_NOSIGNAL);
    // A flood of stream requests, each replacing the one before.
    for (int i = 0; i < 20; ++i)
        open();
    // The next transfer is served by the same process, and nothing is left staged.
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(stream(*t, false), std::optional<Dictionary>(reply(3, 0)));
    // Type 7 cancels in place of the go-ahead. The answer must be the only message: a progress
    // message before it would mean the install had begun.
    ASSERT_TRUE(t->sendDictionary({{"T", 7}}));
    EXPECT_EQ(untilDone(*t), std::vector<Dictionary>{reply(8, 6)});
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
    EXPECT_EQ(device_.servicePid(appinstall::kFRYServiceLabel), pid);
}

TEST_F(FRYTransferProcessTest, AStagingRootPlantedAsALinkIsRemovedNotFollowed) {
    const std::string outside = device_.scratch("outside");
    // Something to lose: if the daemon cleared the link's target instead of the link, this folder
    // would be gone.
    fs::create_directories(outside + "/keep");
    const std::string staging = device_.hostPath(kStaging);
    // The link is planted before the daemon's first start, so the folders above it do not exist
    // yet and have to be made here.
    fs::create_directories(fs::path(staging).parent_path());
    fs::create_directory_symlink(outside, staging);
    startDevice();
    auto t = open();
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->sendDictionary(hello(false)));
    // Once the hello is answered the staging folder has been made, so the root can now be judged.
    EXPECT_EQ(t->next(), std::optional<Dictionary>(reply(2, 0)));
    EXPECT_FALSE(fs::is_symlink(staging));
    EXPECT_TRUE(fs::exists(outside + "/keep"));
    // Exactly one entry, "keep" itself, so nothing was staged through the link either.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    ASSERT_TRUE(t->sendDictionary({{"T", 9}}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
}

// The mobile user owns its Logs and Caches, so it may swap wareferryd's log and staging
// folders (root's, inside them) for links to a folder only root may write: while the daemon
// runs, and across its restart. Nothing is written or extracted there; the log stays in the
// folder it opened, and a restarted daemon removes the staging link and stages afresh.
TEST_F(FRYTransferProcessTest, TheMobileUsersLinksForItsLogAndStagingFoldersAreNeverFollowed) {
    const std::string library = device_.hostPath("/private/var/mobile/Library");
    // The empty string stands for Library itself. Each level is chowned because root creates them,
    // and the user can rename entries only in a folder it may write to.
    for (const char* folder : {"", "/Logs", "/Caches"}) {
        fs::create_directories(library + folder);
        ASSERT_EQ(::chown((library + folder).c_str(), kMobile, kMobile), 0);
    }
    const std::string secret = device_.scratch("root-only");
    fs::create_directories(secret);
    // Closed to all but root, so anything that turns up inside was written with the daemon's
    // rights and not by the mobile user.
    ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
    startDevice();
    const pid_t first = device_.servicePid(appinstall::kFRYServiceLabel);
    // Done once the daemon is running, so it already has its log folder open when the name starts
    // to point elsewhere.
    ASSERT_TRUE(replaceByLinkAsMobile(library + "/Logs", "Wareferry", secret));
    ASSERT_TRUE(replaceByLinkAsMobile(library + "/Caches", "com.velbin.Wareferry.staging", secret));

    {
        auto t = open();
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->sendDictionary(hello(false)));
        // The hello is answered with an error instead of silence: staging fails, but the daemon
        // goes on serving.
        EXPECT_EQ(t->next(), std::optional<Dictionary>(reply(2, 1)));
    }
    EXPECT_TRUE(fs::is_empty(secret));
    // The daemon's open folder moved along with the rename, so what it logs after the swap is
    // found under the ".moved" name. The message looked for was caused by the hello above, which
    // shows the log still works there.
    std::ifstream moved(library + "/Logs/Wareferry.moved/Wareferry.log");
    const std::string kept(std::istreambuf_iterator<char>(moved), {});
    EXPECT_NE(kept.find("Failed to create staging dir at "), std::string::npos);

    // SIGKILL leaves the daemon no chance to tidy up, so the next process meets the link just as
    // the user left it.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const pid_t now = device_.servicePid(appinstall::kFRYServiceLabel);
            // A new pid alone is too early, since the process may not have reached its staging
            // root yet; the link has to be gone as well. The pid reads 0 while no process runs.
            return now != 0 && now != first && !fs::is_symlink(device_.hostPath(kStaging));
        },
        std::chrono::seconds(60)));
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(stream(*t, false), std::optional<Dictionary>(reply(3, 0)));
    // lstat does not follow links, so a link to a root-owned folder could not pass for the real
    // one.
    struct stat st {};
    ASSERT_EQ(::lstat(device_.hostPath(kStaging).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_TRUE(t->sendDictionary({{"T", 7}}));
    EXPECT_EQ(untilDone(*t), std::vector<Dictionary>{reply(8, 6)});
    EXPECT_TRUE(fs::is_empty(secret));
    // The user's log link is left where it is, unlike the staging link; what matters is that
    // nothing was written through it.
    EXPECT_TRUE(fs::is_symlink(library + "/Logs/Wareferry"));
}

// Between the archive's end and the phone's go-ahead the mobile user swaps the staging root
// (its own Caches holds it) for a folder or a link of its own, holding a signed app of its
// choosing under the staged folder's name. The registry installs neither app.
TEST_F(FRYTransferProcessTest, AStagingFolderSwappedBeforeTheInstallIsNotInstalled) {
    const std::string caches = device_.hostPath("/private/var/mobile/Library/Caches");
    // Library comes before Caches, so each folder exists when it is handed to the mobile user.
    for (const std::string& folder : {fs::path(caches).parent_path().string(), caches}) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), kMobile, kMobile), 0);
    }
    workspacectl::FixtureAppLayout foreignLayout;
    // An identifier of its own, so the registry can be asked about the planted app and the phone's
    // app separately.
    foreignLayout.id = "com.example.foreign";
    const std::string foreign = device_.scratch("foreign");
    ASSERT_TRUE(workspacectl::makeFixtureItem(foreign, foreignLayout, JQV_TEST_CERTS));
    startDevice();
    auto& workspace = ws::RNApplicationWorkspace::defaultWorkspace();
    const std::string planted = caches + "/planted";
    // Each round is a complete transfer with its own swap: first a real folder moved into place,
    // then a link to one.
    for (bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "a link" : "a folder");
        auto t = open();
        ASSERT_TRUE(t);
        EXPECT_EQ(stream(*t, false), std::optional<Dictionary>(reply(3, 0)));
        // The end of the staged folder's name differs between transfers, so it is read from the
        // staging root and the planted copy is given the same name.
        std::vector<std::string> staged;
        for (const auto& e : fs::directory_iterator(device_.hostPath(kStaging)))
            staged.push_back(e.path().filename());
        ASSERT_EQ(staged.size(), 1u);
        fs::create_directories(planted);
        fs::copy(foreign, planted + "/" + staged[0], fs::copy_options::recursive);
        chownTree(planted, kMobile);
        // The link needs the full path as its target, while the folder is named relative to
        // Caches, where the rename takes place.
        ASSERT_TRUE(swapAsMobile(caches, "com.velbin.Wareferry.staging",
                                 asLink ? planted : "planted", asLink));
        ASSERT_TRUE(t->sendDictionary({{"T", 4}}));
        auto done = untilDone(*t);
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(typeOf(done.back()), 6u);
        // Any error will do; only success is ruled out, so the test does not depend on which check
        // refuses the app.
        EXPECT_NE(done.back(), reply(6, 0));
        // Both lookups pass `true`, as the placeholder lookup in the first test does, and both
        // must come back empty.
        EXPECT_FALSE(workspace.applicationProxyForIdentifier(foreignLayout.id, true));
        EXPECT_FALSE(workspace.applicationProxyForIdentifier(kApp, true));
        // Clears the names for the next round, whose move to ".moved" would fail on a folder that
        // is not empty. remove_all takes a link away without touching its target, and a name
        // already gone is no error.
        for (const char* name :
             {"planted", "com.velbin.Wareferry.staging", "com.velbin.Wareferry.staging.moved"})
            fs::remove_all(caches + "/" + name);
    }
}

// svcmgr starts a killed daemon again: the new one clears what the old one left staged and
// serves the phone's next transfer.
TEST_F(FRYTransferProcessTest, KilledMidTransferItIsStartedAgainAndServesTheNext) {
    startDevice();
    const pid_t first = device_.servicePid(appinstall::kFRYServiceLabel);
    {
        auto t = open();
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->sendDictionary(hello(false)));
        EXPECT_EQ(t->next(), std::optional<Dictionary>(reply(2, 0)));
        const auto pieces = PhoneAppTransfer::split(archive(), 20);
        // Stops halfway, for instance after 10 of 20 pieces, so the daemon is killed with a partly
        // received archive.
        for (size_t i = 0; i < pieces.size() / 2; ++i)
            ASSERT_TRUE(t->sendData(pieces[i]));
        // Makes sure there is something to clear; without it the wait for an empty staging root
        // below would prove nothing.
        ASSERT_FALSE(stagingEmpty());
        // Killed while the stream is still open. Were `t` closed first, the old daemon could clean
        // up by itself.
        ASSERT_EQ(::kill(first, SIGKILL), 0);
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const pid_t now = device_.servicePid(appinstall::kFRYServiceLabel);
            // The pid is 0 between the two processes, so both conditions are needed.
            return now != 0 && now != first;
        },
        std::chrono::seconds(30)));
    // The log carries on across the restart, so the first match belongs to the old process and a
    // second one shows the new process is serving. Searching from at + 1 skips the first.
    const std::string started = "Serving the phone's transfers and sync requests";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            const std::string text = log();
            const auto at = text.find(started);
            return at != std::string::npos && text.find(started, at + 1) != std::string::npos;
        },
        std::chrono::seconds(60)));
    // No transfer has been opened since the restart, so it is the new daemon's start-up that
    // empties the folder.
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(stream(*t, false), std::optional<Dictionary>(reply(3, 0)));
    ASSERT_TRUE(t->sendDictionary({{"T", 4}}));
    auto done = untilDone(*t);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), reply(6, 0));
}

} // namespace
