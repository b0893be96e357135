// One app's road on one device under svcmgr: the phone streams the fixture watch app to
// wareferryd, the registry (workspaced) installs it through Bundlewright and crated, the
// watcher tells the phone, tetherd makes the app reachable, and the registry observer syncs it
// back. Then the road's variants: a cancel during the install, a hostile archive, a phone that
// goes silent after the transfer, and the same app again with a new version.
#include "tests/workspace/WorkspaceProcessFixture.h"

#include "appinstall/launch/FRYServiceDefinition.h"
#include "appregistry/QSTKZStoreSerializer.h"
#include "appregistry/QSTSyncConstants.h"
#include "appregistry/launch/RostersentryServiceDefinition.h"
#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "appregistry/protobuf/QSTPBWorkspaceMetadata.h"
#include "connectivity/launch/TQDServiceDefinition.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"
#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "platform/dispatch/Queue.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/jqv/JQV.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"
#include "platform/tube/UnixSocket.h"
#include "platform/workspace/RNApplicationWorkspace.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "tests/appinstall/FRYPhoneTransferOpening.h"
#include "tests/platform/extractor/ArchiveBuilder.h"
#include "tests/support/ClientProcess.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TimeScale.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneAppTransfer.h"
#include "tools/phone/PhoneLink.h"

#include <deque>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace ws = platform::workspace;
namespace rec = platform::workspace::record;
using phone::LinkSend;
using phone::PhoneAppTransfer;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;
using Messages = std::vector<Dictionary>;

constexpr const char* kPhone = "3E0F2A64-7B1D-4C9A-A2E5-9D8B6F4C1A07";
constexpr const char* kApp = "com.example.watchapp";
constexpr const char* kCompanion = "com.example.phone";
constexpr const char* kAppSync = "com.velbin.private.quorl.appsyncferry";
constexpr const char* kTetherlink = "com.velbin.private.quorl.tetherlink";
constexpr const char* kFirstUnlock = "com.velbin.private.quorl.tetherlink.classd";
constexpr const char* kAppsUpdated = "com.velbin.mittlet.applications.updated";
constexpr const char* kStaging = "/private/var/mobile/Library/Caches/com.velbin.Wareferry.staging";
constexpr const char* kWareferryLog = "/private/var/mobile/Library/Logs/Wareferry/Wareferry.log";
constexpr const char* kDataContainers = "/private/var/mobile/Containers/Data/Application";
constexpr const char* kGroupContainers = "/private/var/mobile/Containers/Shared/AppGroup";
constexpr const char* kAvailableApps = "/private/var/mobile/Library/Wareferry/AvailableApps.plist";
constexpr const char* kServing = "Serving the phone's transfers and sync requests";
// Real time, not the daemons' scaled clock. It is the default wait for the watch's next send.
constexpr auto kPatience = 30s;

// The shape of wareferryd's answers: a type and a result code. reply(3, 0) is a transfer that went
// well, reply(8, 6) a cancelled install.
Dictionary reply(uint64_t t, int64_t er) { return {{"T", t}, {"ER", er}}; }
// A message without a type counts as 0, which no test waits for. The overload for link sends also
// gives 0 for protobuf payloads, as they are not dictionaries.
uint64_t typeOf(const Dictionary& d) { return platform::getOr<uint64_t>(d, "T", 0); }
uint64_t typeOf(const LinkSend& s) { return s.payload.isDictionary() ? typeOf(s.payload.asDictionary()) : 0; }
// The step of an observer message; empty for a payload without one, so comparing it with a step
// name is false.
std::string stepOf(const LinkSend& s) {
    return s.payload.isDictionary() ? platform::getOr<std::string>(s.payload.asDictionary(), "kz", "") : "";
}

// Searches on from one character after each hit, so overlapping hits count too: "aa" occurs twice
// in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every post of a notification, with its user info, heard through the device's hub.
class Posts {
public:
    Posts(const std::string& root, const char* name) {
        // The root must be set before registering, since the registration goes to the hub of the
        // device that is current then.
        platform::setDeviceRoot(root);
        platform::notify::registerWithUserInfo(name, platform::dispatch::Queue::serial("test.road.posts"),
                                               [this](const std::string&, const Dictionary& info) {
                                                   // The handler runs on the dispatch queue while a
                                                   // test reads from its own thread, so both sides take
                                                   // the mutex.
                                                   std::lock_guard lock(mutex_);
                                                   infos_.push_back(info);
                                               },
                                               &token_);
    }
    // The handler holds this object's address, so the registration must not outlive it.
    ~Posts() { notify_cancel(token_); }
    // Returns a copy, so a test can go through the posts while new ones arrive.
    std::vector<Dictionary> infos() {
        std::lock_guard lock(mutex_);
        return infos_;
    }
    size_t count() { return infos().size(); }

private:
    std::mutex mutex_;
    std::vector<Dictionary> infos_;
    int token_ = 0;
};

// What one delta or full session of the registry observer carried.
struct ObserverSession {
    // Holds the closing step as well, so it is one longer than changes in a session that ran to
    // its end: "change", "change", "done" against two changes.
    std::vector<std::string> steps; // the watch's steps after the start
    std::vector<std::shared_ptr<platform::kz::KZChange>> changes;
    bool ended = false; // the phone's end was acknowledged
};

class AppRoadProcessTest : public workspacetest::WorkspaceProcessFixture {
protected:
    // The device runs on the test time scale, which is what brings waits such as the 300-second
    // watchdog within a test's patience.
    AppRoadProcessTest() : WorkspaceProcessFixture(testsupport::kTestTimeScale) {}

    void SetUp() override {
        // The daemons of the road from their own definitions, beside the registry's three.
        ASSERT_TRUE(device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok());
        WorkspaceProcessFixture::SetUp();
        // A skip or failed ASSERT in the base set-up returns only from there. Going on would use a
        // device that may not be up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Asks whether something listens on hopd's link socket. It is needed twice, because the
        // restart of svcmgr further down takes hopd down as well.
        auto linkLive = [] {
            return platform::tube::UnixSocket::isLive(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        };
        ASSERT_TRUE(testsupport::waitUntil(linkLive, kPatience));
        // Paired before the road's daemons start, so what they send at start-up has a phone.
        auto paired = device.pairPhone({"--id", kPhone, "--name", "Phone", "--prop", "PQDevicePropertyProductType=Phone9,1"});
        // hopd has to be up for the pairing, and the pairing has to survive the restart that
        // follows.
        ASSERT_EQ(paired.exitCode, 0) << paired.err;
        // The remaining daemons are added while svcmgr is down, so that they start together with
        // the pairing already in place.
        ASSERT_TRUE(device.shutDownServiceManager());
        ASSERT_TRUE(device.addService(appinstall::FRYServiceDefinition(appinstall::FRYBuiltProgramPath())).ok());
        ASSERT_TRUE(device.addService(tetherd::TQDServiceDefinition(tetherd::TQDBuiltProgramPath())).ok());
        ASSERT_TRUE(device.addService(appregistry::RostersentryServiceDefinition(
                                          appregistry::RostersentryBuiltHostPath(),
                                          appregistry::RostersentryBuiltBundlePath()))
                        .ok());
        // The restart for them is the set-up's own: what svcmgr says of it is not the road's.
        setUpLog_ = device.serviceManagerLog().size();
        ASSERT_TRUE(device.startServiceManager().ok());
        ASSERT_TRUE(testsupport::waitUntil(linkLive, kPatience));
        // The phone is on the link before the daemons are waited for, so their first sends can be
        // read and acknowledged.
        ASSERT_TRUE(connectPhone());
        for (const char* label : kKeptAlive)
            ASSERT_TRUE(testsupport::waitUntil([&] { return device.servicePid(label) > 0; }, kPatience)) << label;
        // Each listens once its start-up is done; hopd drops what is sent before.
        ASSERT_TRUE(testsupport::waitUntil([&] { return occurrences(wareferryLog(), kServing) >= 1; }, 60s));
        // Together with the log line above, this shows that both daemons listen. A test that sent
        // earlier could lose its message and wait in vain.
        ASSERT_TRUE(tetherdSays("updated HOP with list of services"));
        // The observer has no anchor yet: its first session is a full one, leaving the anchor.
        auto request = nextSend(appregistry::QSTSyncServiceName, [](const LinkSend& s) { return stepOf(s) == "request"; });
        // Taking this request out of the pending sends matters: left there, it would be mistaken
        // for the one a test expects after an install.
        ASSERT_TRUE(request) << "the observer asked for no session";
        EXPECT_TRUE(platform::getOr<bool>(request->payload.asDictionary(), "reset", false));
        ObserverSession full = observerSession(true);
        ASSERT_TRUE(full.ended);
        // The anchor is written after the end of the session is acknowledged, so it is polled. The
        // tests rely on it, as their sessions are deltas from this anchor.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !anchor().first.empty(); }));
        // Stored in the order of kKeptAlive, because expectNoDaemonCrashed pairs the two by index.
        for (const char* label : kKeptAlive)
            pids_.push_back(device.servicePid(label));
        item_ = makeItem({});
    }
    void TearDown() override {
        // Printed before the base tear-down, while the device and its log are still there.
        if (HasFailure())
            std::fprintf(stderr, "==> Wareferry.log <==\n%s\n", wareferryLog().c_str());
        WorkspaceProcessFixture::TearDown();
    }

    // The daemons expected to run from set-up to the end of a test under one pid. Those started on
    // demand are not listed, as they may come and go.
    static constexpr const char* kKeptAlive[] = {"com.velbin.hopd", appinstall::kFRYServiceLabel,
                                                 tetherd::kTQDServiceLabel, appregistry::kRostersentryLabel};

    // Length of svcmgr's log just before the restart. expectNoDaemonCrashed cuts that much off the
    // front, so exits caused by the set-up are not counted.
    size_t setUpLog_ = 0;

    // Replaces link_ when the new connection is made, so it also serves to reconnect; a failed
    // connect keeps the old link. The sends already received stay in received_ and pending_.
    bool connectPhone() {
        auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        if (!link.ok())
            return false;
        link_ = std::move(*link);
        return link_->hello(kPhone, "Phone", {{"PQDevicePropertyProductType", "Phone9,1"}}).ok() &&
               link_->awaitPaired().ok();
    }

    // -- The phone's link: every send of the watch is acknowledged and kept in order; a test
    //    takes the ones it looks for, whatever came between.
    std::optional<LinkSend> nextSend(const std::string& service, const std::function<bool(const LinkSend&)>& wanted,
                                     std::chrono::milliseconds timeout = kPatience) {
        // Takes the first pending send that fits and leaves the others in their order for later
        // calls.
        auto take = [&]() -> std::optional<LinkSend> {
            for (auto it = pending_.begin(); it != pending_.end(); ++it)
                if (it->service == service && wanted(*it)) {
                    // Copied before the erase, which makes the iterator invalid.
                    LinkSend s = *it;
                    pending_.erase(it);
                    return s;
                }
            return std::nullopt;
        };
        // One deadline for the whole call: sends that do not fit cannot stretch the wait.
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Pending sends are looked at before the clock, so one that came earlier is found even
            // with no time left. Each new send goes through the same check on the next round.
            if (auto s = take())
                return s;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left <= 0ms)
                return std::nullopt;
            auto s = link_->nextSend(left);
            if (!s)
                return std::nullopt;
            // Acknowledged before anyone looks at it, so a send no test wants does not leave the
            // watch waiting.
            link_->ack(s->identifier, true);
            // Kept twice: received_ only grows and is there for counting, while pending_ loses
            // what a test takes.
            received_.push_back(*s);
            pending_.push_back(*s);
        }
    }
    std::optional<LinkSend> nextOfType(const std::string& service, uint64_t type, std::chrono::milliseconds timeout = kPatience) {
        return nextSend(service, [type](const LinkSend& s) { return typeOf(s) == type; }, timeout);
    }
    std::optional<LinkSend> nextProtobuf(const std::string& service, int64_t type) {
        return nextSend(service, [type](const LinkSend& s) { return s.protobufType == type; });
    }
    // Counts what nextSend has read off the link so far, taken or not. A send still waiting on the
    // link is not included, so the order of calls matters.
    size_t receivedOfType(const std::string& service, uint64_t type) const {
        size_t n = 0;
        for (const auto& s : received_)
            n += s.service == service && typeOf(s) == type;
        return n;
    }
    // Returns the message's identifier, which the watch's answer names as the one it responds to.
    // A failed send marks the test failed and returns an empty string.
    std::string sendProtobuf(const std::string& service, int64_t type, const Data& bytes, const std::string& subService = {}) {
        phone::SendOptions so;
        so.protobufType = type;
        if (!subService.empty())
            so.options = Dictionary{{platform::hop::HOPSendMessageOptionSubServiceKey, subService}};
        auto id = link_->sendProtobuf(service, bytes, so);
        EXPECT_TRUE(id.ok());
        return id.ok() ? *id : "";
    }

    // -- A session of the registry observer the phone starts and lets the watch send in.
    ObserverSession observerSession(bool reset) {
        // Starts with ended false and nothing carried, which is also what a caller gets when the
        // start is not sent or not acknowledged.
        ObserverSession out;
        // The counter gives each session of a test a name of its own, with the one from the set-up
        // being road-session-1.
        const std::string session = "road-session-" + std::to_string(++sessions_);
        auto id = link_->sendMessage(appregistry::QSTSyncServiceName,
                                     {{"kz", "start"}, {"session", session}, {"reset", reset}, {"watchSends", true}});
        if (!id.ok() || !link_->ackFor(*id))
            return out;
        // Only steps of a running session are taken. A "request" that comes meanwhile stays
        // pending for the test that waits for it. The loop also ends when nothing fitting comes
        // within the patience.
        while (auto s = nextSend(appregistry::QSTSyncServiceName, [](const LinkSend& s) {
                   return stepOf(s) == "change" || stepOf(s) == "done" || stepOf(s) == "end";
               })) {
            // Noted before the check below, so that the closing "done" or "end" is part of the
            // steps.
            out.steps.push_back(stepOf(*s));
            if (stepOf(*s) != "change")
                break;
            out.changes.push_back(appregistry::QSTKZStoreSerializer::KZObjectWithData(
                platform::getOr<Data>(s->payload.asDictionary(), "data", Data{})));
        }
        // Sent even if the watch fell silent; ended turns true only once the watch acknowledged
        // it.
        auto end = link_->sendMessage(appregistry::QSTSyncServiceName,
                                      {{"kz", "end"}, {"session", session}, {"state", "finished"}});
        out.ended = end.ok() && link_->ackFor(*end);
        return out;
    }
    // The anchor in the host's defaults: its label's domain.
    std::pair<std::string, uint64_t> anchor() {
        // Read from the file rather than through the host, so it shows what was really saved. A
        // missing file gives an empty UUID and 0, which the set-up takes as "not yet".
        auto file = platform::readPropertyListFile(platform::prefs::preferencesFilePath(appregistry::kRostersentryLabel));
        if (!file || !file->isDictionary())
            return {};
        const Dictionary& d = file->asDictionary();
        return {platform::getOr<std::string>(d, appregistry::QSTPersistedUUIDKey, {}),
                platform::getOr<uint64_t>(d, appregistry::QSTPersistedSequenceNumberKey, 0)};
    }

    // -- The transfer stream to wareferryd.
    std::optional<PhoneAppTransfer> open() {
        // The link is passed as a function, not a reference, because the reconnect function may
        // replace link_ while the stream is being opened.
        auto t = frytest::openTransfer([&]() -> phone::PhoneLink& { return *link_; }, kPhone, [&] { return connectPhone(); });
        if (t.ok())
            return std::move(*t);
        ADD_FAILURE() << "no stream: " << t.error().description();
        return std::nullopt;
    }
    // SZ must be the byte count of the archive that follows. P tells a placeholder from the app
    // itself and shows up in wareferryd's log as p = Y or N.
    static Dictionary hello(uint64_t size, bool placeholder = false) {
        return {{"T", 1}, {"SZ", size}, {"WI", kApp}, {"P", placeholder}, {"UI", true}, {"RC", Array{"arm64"}}};
    }
    // A failed packing marks the test failed and gives empty data, so the caller goes on and fails
    // at its next check.
    Data archive(const std::string& item) {
        auto packed = PhoneAppTransfer::packDirectory(item);
        EXPECT_TRUE(packed.ok());
        return packed.ok() ? *packed : Data{};
    }
    // Hello and the archive in 20 frames; the transfer-done message.
    std::optional<Dictionary> transfer(PhoneAppTransfer& t, const Data& bytes, bool placeholder = false) {
        EXPECT_TRUE(t.sendDictionary(hello(bytes.size(), placeholder)));
        EXPECT_EQ(t.next(), std::optional<Dictionary>(reply(2, 0)));
        // A send that fails only ends the loop. When wareferryd refuses the archive part-way, its
        // transfer-done message is still there to be read below, with the error code.
        for (const auto& piece : PhoneAppTransfer::split(bytes, 20))
            if (!t.sendData(piece))
                break;
        return t.next();
    }
    // SE holds a preference and PD the provisioning profile. The pair k = v is what
    // groupPreferences finds in the extension's group container once the install has written it.
    static Dictionary install(const Data& profile) {
        return {{"T", 4}, {"SE", Dictionary{{"k", "v"}}}, {"PD", Dictionary{{"p1", profile}}}};
    }
    // Gives empty data when the file cannot be read, which is why the main test checks it before
    // sending it.
    Data profile(const std::string& item) {
        std::ifstream in(item + "/Payload/Example.app/embedded.mobileprovision", std::ios::binary);
        return Data(std::istreambuf_iterator<char>(in), {});
    }
    // Every message up to and with the install-done (or cancelled, or reset) one.
    static Messages untilDone(PhoneAppTransfer& t) {
        // The closing message is the last element. If the stream ends without one, the list stops
        // short or is empty, so callers check for empty before they look at back().
        Messages out;
        while (auto m = t.next()) {
            out.push_back(*m);
            if (typeOf(*m) == 6 || typeOf(*m) == 8 || typeOf(*m) == 9)
                break;
        }
        return out;
    }
    std::vector<std::string> entries(const std::string& devicePath) const {
        std::vector<std::string> names;
        // With an error code a missing directory gives an empty list instead of an exception. "No
        // such directory" and "nothing in it" therefore look alike to the tests.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(device.hostPath(devicePath), ec))
            names.push_back(e.path().filename());
        return names;
    }
    bool stagingEmpty() const {
        std::error_code ec;
        const std::string root = device.hostPath(kStaging);
        // A staging root that was never made, or was removed, counts as empty.
        return !fs::exists(root, ec) || fs::is_empty(root, ec);
    }

    // -- Logs and files.
    std::string wareferryLog() const { return testsupport::readText(device.hostPath(kWareferryLog)); }
    std::string tetherdLog() const { return device.serviceLog(tetherd::kTQDServiceLabel); }
    // Searches the whole log from its start, so it returns at once for text logged earlier. To
    // prove something new happened, the text must be one that could not have been there before.
    bool tetherdSays(const std::string& text) const {
        return testsupport::waitUntil([&] { return tetherdLog().find(text) != std::string::npos; }, kPatience);
    }
    // A missing or unreadable list gives an empty dictionary, so the polls on count simply go on
    // until the file is written.
    Dictionary availableApps() const {
        auto plist = platform::readPropertyListFile(device.hostPath(kAvailableApps));
        return plist && plist->isDictionary() ? platform::getOr<Dictionary>(plist->asDictionary(), "AppList", Dictionary{})
                                              : Dictionary{};
    }
    // The extension's group container, as the registry records it.
    std::string extensionGroupContainer() {
        // Takes the app's first plug-in, and gives an empty path while the app, its plug-in or the
        // group is not recorded. The fixture's one extension is what makes the first the right
        // one.
        Array plugins = platform::getOr<Array>(record(kApp), rec::addonkitPlugins, Array{});
        if (plugins.empty() || !plugins[0].isDictionary())
            return {};
        Dictionary groups = platform::getOr<Dictionary>(plugins[0].asDictionary(), rec::groupContainerURLs, Dictionary{});
        return groups.count(kGroup) && groups.at(kGroup).isString() ? groups.at(kGroup).asString() : "";
    }
    Dictionary groupPreferences() {
        const std::string group = extensionGroupContainer();
        // Without this check the path below would start at the root of the host's file system.
        if (group.empty())
            return {};
        auto prefs = platform::readPropertyListFile(group + "/Library/Preferences/" + kGroup + ".plist");
        return prefs && prefs->isDictionary() ? prefs->asDictionary() : Dictionary{};
    }

    // svcmgr saw no daemon end by a signal or fail, and the kept-alive ones run as they did.
    void expectNoDaemonCrashed() {
        // Only what svcmgr logged since the set-up's restart. This relies on the log being
        // appended to, never cut.
        const std::string log = device.serviceManagerLog().substr(setUpLog_);
        // Matches an end by any signal and a status that starts with 1 to 9. "exited with signal
        // 9" and "exited with status 1" are reported, "exited with status 0", an idle exit, is
        // not.
        static const std::regex failed(R"(([\w.]+): pid \d+ exited with (signal \d+|status [1-9]\d*))");
        for (std::sregex_iterator it(log.begin(), log.end(), failed), end; it != end; ++it)
            ADD_FAILURE() << "unexpected exit: " << it->str();
        // The same pid proves more than a clean log: a kept-alive daemon that ended with status 0
        // and was started again is caught here.
        for (size_t i = 0; i < pids_.size(); ++i)
            EXPECT_EQ(device.servicePid(kKeptAlive[i]), pids_[i]) << kKeptAlive[i] << " was started again";
    }

    // The road's first five steps: the app installed from the phone and the watcher's notice.
    void installFromThePhone(const std::string& item, Messages* transferMessages) {
        // A failed ASSERT in here returns only from this helper. Callers see it by the messages:
        // they must not be empty and must end with reply(6, 0).
        auto t = open();
        ASSERT_TRUE(t);
        const Data bytes = archive(item);
        ASSERT_TRUE(t->sendDictionary(hello(bytes.size())));
        auto helloResponse = t->next();
        ASSERT_TRUE(helloResponse);
        // The list is filled in the order of the stream: the hello's answer, the transfer-done
        // message, progress, and the install-done message last.
        transferMessages->push_back(*helloResponse);
        for (const auto& piece : PhoneAppTransfer::split(bytes, 20))
            ASSERT_TRUE(t->sendData(piece));
        auto done = t->next();
        ASSERT_TRUE(done);
        transferMessages->push_back(*done);
        ASSERT_TRUE(t->sendDictionary(install(profile(item))));
        for (const auto& m : untilDone(*t))
            transferMessages->push_back(m);
    }

    std::string item_;
    std::unique_ptr<phone::PhoneLink> link_;
    std::vector<LinkSend> received_; // every send of the watch, in order
    std::deque<LinkSend> pending_;   // those no test took yet
    std::vector<pid_t> pids_;
    int sessions_ = 0;
};

TEST_F(AppRoadProcessTest, ThePhonesAppIsInstalledToldReachedAndSyncedBack) {
    // Both listeners are there before the first transfer, so no post of the install can be missed.
    Posts registered(device.root(), ws::kRunbookApplicationRegistered);
    Posts updated(device.root(), kAppsUpdated);
    auto& workspace = ws::RNApplicationWorkspace::defaultWorkspace();

    // The phone sends the app's placeholder first, as it does before the app itself.
    {
        // The block closes the placeholder's stream before the app's own is opened.
        auto placeholder = open();
        ASSERT_TRUE(placeholder);
        ASSERT_EQ(transfer(*placeholder, archive(item_), true), std::optional<Dictionary>(reply(3, 0)));
        // An install without preferences or profile, unlike the one for the app itself in step 4.
        ASSERT_TRUE(placeholder->sendDictionary({{"T", 4}}));
        Messages done = untilDone(*placeholder);
        ASSERT_FALSE(done.empty());
        ASSERT_EQ(done.back(), reply(6, 0));
        // Step 3 looks up the install progress through this proxy, so the placeholder has to be
        // known to the registry by now.
        ASSERT_TRUE(workspace.applicationProxyForIdentifier(kApp, true));
    }

    // 1. The phone asks for a stream; the kept-alive wareferryd opens it through hopd.
    auto t = open();
    ASSERT_TRUE(t);
    // Compared again after the install: the same process must have carried the transfer to its
    // end.
    const pid_t wareferryd = device.servicePid(appinstall::kFRYServiceLabel);

    // 2. The hello: staging made; the transaction and power assertion go with it.
    const Data bytes = archive(item_);
    ASSERT_TRUE(t->sendDictionary(hello(bytes.size())));
    Messages messages;
    // No answer becomes an empty dictionary, which fails the comparison below instead of
    // dereferencing nothing.
    messages.push_back(t->next().value_or(Dictionary{}));
    EXPECT_EQ(messages.back(), reply(2, 0));
    // Read after the hello's answer and before any data: one directory, named after the app with a
    // suffix, must already be there.
    const auto staging = entries(kStaging);
    ASSERT_EQ(staging.size(), 1u);
    // rfind from position 0 finds the text only at the very start, so this is a test for a prefix.
    EXPECT_EQ(staging[0].rfind(std::string(kApp) + "_", 0), 0u);
    EXPECT_NE(wareferryLog().find("Preflight complete for com.example.watchapp (p = N, ui = Y)"), std::string::npos);

    // 3. The archive in 20 frames; the placeholder's progress says the archive is complete.
    for (const auto& piece : PhoneAppTransfer::split(bytes, 20))
        ASSERT_TRUE(t->sendData(piece));
    messages.push_back(t->next().value_or(Dictionary{}));
    EXPECT_EQ(messages.back(), reply(3, 0));
    std::shared_ptr<ws::RNInstallProgress> progress;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // Fetched anew on each poll, because the state changes in another process after the last
        // frame is sent.
        progress = workspace.installProgressForApplication(workspace.applicationProxyForIdentifier(kApp, true), 0);
        return progress && progress->installState() == ws::kRNInstallStateArchiveComplete;
    }));

    // 4. The install with preferences and a profile; the registry's steps come as fractions.
    const Data profileBytes = profile(item_);
    ASSERT_FALSE(profileBytes.empty());
    ASSERT_TRUE(t->sendDictionary(install(profileBytes)));
    for (const auto& m : untilDone(*t))
        messages.push_back(m);
    // The least a good install gives: the hello's answer, the transfer-done message, one step of
    // progress and the install-done message.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages.back(), reply(6, 0));
    std::vector<double> fractions;
    // Skips the first two answers and the last message. With four messages only index 2 is looked
    // at.
    for (size_t i = 2; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(typeOf(messages[i]), 5u);
        fractions.push_back(platform::getOr<double>(messages[i], "PG", -1));
    }
    ASSERT_FALSE(fractions.empty());
    // Progress may repeat a value but not go back, and its last step must be the whole.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
    int profiles = 0;
    JQVEnumerateInstalledProvisioningProfiles([&](const JQVProfileRef&) { ++profiles; });
    EXPECT_GE(profiles, 1);
    EXPECT_EQ(platform::getOr<std::string>(groupPreferences(), "k", ""), "v");
    // Polled, as wareferryd may still be clearing up when the phone has its install-done message.
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); })) << "wareferryd's staging is gone";
    EXPECT_TRUE(stagingRootEmpty()) << "Bundlewright's staging is gone";
    EXPECT_NE(device.serviceLog(ws::kWorkspaceServiceLabel).find("Staged "), std::string::npos);
    // The registry's record, the live bundle handed to the install daemon's user, the
    // containers with their metadata and crated's signing record.
    Dictionary app = record(kApp);
    ASSERT_FALSE(app.empty());
    EXPECT_TRUE(platform::getOr<bool>(app, rec::isInstalled, false));
    // The default is the value that fails, so a record without the key does not pass. The line
    // above does the same with false.
    EXPECT_FALSE(platform::getOr<bool>(app, rec::isPlaceholder, true));
    struct stat st {};
    ASSERT_EQ(::stat(platform::getOr<std::string>(app, rec::bundleURL, "").c_str(), &st), 0);
    // Asked of the file system rather than the record: the bundle itself must belong to user 33.
    EXPECT_EQ(st.st_uid, 33u);
    const std::string data = platform::getOr<std::string>(app, rec::dataContainerURL, "");
    EXPECT_TRUE(fs::is_directory(data)) << data;
    // The container must lie below this directory on the device. Being a directory alone would
    // also hold for a path elsewhere.
    EXPECT_EQ(data.rfind(device.hostPath(kDataContainers), 0), 0u) << data;
    EXPECT_EQ(extensionGroupContainer().rfind(device.hostPath(kGroupContainers), 0), 0u);
    EXPECT_EQ(recordedClass(data), 1) << "its container carries crated's metadata";
    EXPECT_TRUE(fs::exists(extensionGroupContainer() + "/.com.velbin.hull_keeper.metadata.plist"));
    EXPECT_EQ(platform::getOr<std::string>(signingRecord(kApp), "CodeInfoIdentifier", ""), kApp);
    EXPECT_NE(wareferryLog().find("Install succeeded for com.example.watchapp (p = N, ui = Y)"), std::string::npos);
    EXPECT_EQ(device.servicePid(appinstall::kFRYServiceLabel), wareferryd);

    // 5. The registered notice; the phone is told on the sync service, the list rewritten.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // The placeholder's registration is posted under the same name, so the posts are searched
        // for one that is not a placeholder and names just this app.
        for (const auto& info : registered.infos())
            if (!platform::getOr<bool>(info, "isPlaceholder", true) &&
                platform::getOr<Array>(info, "bundleIDs", Array{}) == Array{kApp})
                return true;
        return false;
    }));
    // This notice comes on the sync service, not on the transfer stream that carried the install.
    auto told = nextOfType(kAppSync, 4);
    ASSERT_TRUE(told) << "the watcher told the phone nothing";
    const Array entries = platform::getOr<Array>(told->payload.asDictionary(), "IA", Array{});
    ASSERT_EQ(entries.size(), 1u);
    const Dictionary& entry = entries[0].asDictionary();
    for (const char* key : {"B", "P", "BE", "K", "C", "W", "V"})
        EXPECT_EQ(entry.count(key), 1u) << key;
    EXPECT_EQ(platform::getOr<std::string>(entry, "B", ""), kApp);
    EXPECT_EQ(platform::getOr<std::string>(entry, "C", ""), kCompanion);
    EXPECT_NE(wareferryLog().find("Adding app com.example.watchapp"), std::string::npos);
    EXPECT_TRUE(testsupport::waitUntil([&] { return updated.count() >= 1; }));
    // Polled for the app itself, since the post above does not prove that the file already holds
    // it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return availableApps().count(kApp) == 1; }));

    // 6. tetherd hands the link the app's companion as a sub-service; the phone answers the
    //    first-unlock request; the extension's session becomes reachable and it answers the
    //    phone's request.
    ASSERT_TRUE(tetherdSays("updated HOP with list of services: [com.example.phone]")) << tetherdLog();
    // tetherd has to ask first (11); the phone answers with the state (10), and tetherd
    // acknowledges that (12). The extension below waits for this state before it serves.
    auto asked = nextProtobuf(kFirstUnlock, 11);
    ASSERT_TRUE(asked) << "tetherd asked for no first-unlock state";
    connectivity::TQDProtoFirstUnlockState unlocked;
    unlocked.setVersion(1);
    unlocked.setFirstUnlocked(true);
    sendProtobuf(kFirstUnlock, 10, unlocked.data());
    auto ack = nextProtobuf(kFirstUnlock, 12);
    ASSERT_TRUE(ack) << tetherdLog();
    auto acknowledged = connectivity::TQDProtoFirstUnlockAck::initWithData(ack->payload.asData());
    // The field is checked for presence first, so that an acknowledgement without it is not read
    // as a plain false.
    ASSERT_TRUE(acknowledged && acknowledged->hasAcknowledgedState());
    EXPECT_TRUE(acknowledged->acknowledgedState());
    {
        // Both client processes live in this block. Their end at its close is what lets the
        // invalidated connection be waited for afterwards.
        testsupport::ClientProcess tool(device, "tools/tetherapp/tetherprivate", {});
        ASSERT_TRUE(tool.says("connected"));
        testsupport::ClientProcess extension(device, "tools/tetherapp/tetherapp_on_unlock", {"serve"});
        // The extension must be reachable before the request is sent, or there would be nobody to
        // hand it to.
        ASSERT_TRUE(extension.says(std::string("state reachable=1 pairing=") + kPhone)) << extension.text() << tetherdLog();
        connectivity::TQDProtoMessageRequest request;
        request.setVersion(1);
        request.setClientData(Data{'h', 'i'});
        request.setExpectsResponse(true);
        // Sent under the companion's name as sub-service, the same name tetherd gave the link
        // above. The returned identifier is what ties the answer to this request.
        const std::string id = sendProtobuf(kTetherlink, 1, request.data(), kCompanion);
        EXPECT_TRUE(extension.says("request " + id + " hi")) << extension.text();
        // Matched by type and by the request's identifier, so another response on the same service
        // cannot be taken for this one.
        auto answered = nextSend(kTetherlink, [&](const LinkSend& s) {
            return s.protobufType == 2 &&
                   platform::getOr<std::string>(s.options, platform::hop::HOPSendMessageOptionPeerResponseIdentifierKey, "") == id;
        });
        ASSERT_TRUE(answered) << tetherdLog();
        auto response = connectivity::TQDProtoMessageResponse::initWithData(answered->payload.asData());
        ASSERT_TRUE(response);
        EXPECT_EQ(response->errorCode(), 0u);
    }
    // The extension gone, tetherd lets its connection go.
    EXPECT_TRUE(tetherdSays("TUBE connection invalidated")) << tetherdLog();

    // 7. The observer marks changes available; the phone's delta session carries the app's
    //    wrapper, then the registry's metadata, and its end leaves the anchor in the defaults.
    auto request = nextSend(appregistry::QSTSyncServiceName, [](const LinkSend& s) { return stepOf(s) == "request"; });
    ASSERT_TRUE(request) << "the observer asked for no session after the install";
    // No reset, because the anchor left by the set-up's full session is still good. The default
    // true makes a request without the key fail.
    EXPECT_FALSE(platform::getOr<bool>(request->payload.asDictionary(), "reset", true));
    ObserverSession delta = observerSession(false);
    EXPECT_TRUE(delta.ended);
    // The order matters to the phone: the app's change, then the metadata with the sequence number
    // reached, then the end of the watch's part.
    EXPECT_EQ(delta.steps, (std::vector<std::string>{"change", "change", "done"}));
    ASSERT_EQ(delta.changes.size(), 2u);
    // The cast gives null if the first change is of another kind, which the next line catches.
    auto* wrapper = dynamic_cast<appregistry::QSTPBApplicationWrapper*>(delta.changes[0].get());
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->syncId(), kApp);
    ASSERT_TRUE(wrapper->hasSparsePlistData());
    auto sparse = platform::readPropertyList(std::span(wrapper->sparsePlistData()->data(), wrapper->sparsePlistData()->size()));
    ASSERT_TRUE(sparse && sparse->isDictionary());
    EXPECT_EQ(platform::getOr<std::string>(sparse->asDictionary(), "BQBundleIdentifier", ""), kApp);
    EXPECT_TRUE(wrapper->hasSequenceNumber());
    EXPECT_TRUE(wrapper->hasAppState());
    auto* metadata = dynamic_cast<appregistry::QSTPBWorkspaceMetadata*>(delta.changes[1].get());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->uUID(), knowledgeUUID());
    // The saved anchor must equal the metadata just received, as the next delta starts from there.
    // It is written after the session's end, hence the poll.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return anchor() == std::make_pair(metadata->uUID().value_or(""), uint64_t(metadata->sequenceNumber()));
    }));

    // The phone saw the transfer's messages in this order, and nothing crashed on the way.
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(typeOf(messages[0]), 2u);
    EXPECT_EQ(typeOf(messages[1]), 3u);
    EXPECT_EQ(typeOf(messages.back()), 6u);
    // One notice for the whole road: none among the sends read so far came from the placeholder.
    EXPECT_EQ(receivedOfType(kAppSync, 4), 1u);
    expectNoDaemonCrashed();
}

// A cancel right after the install message: the phone hears it was cancelled and nothing more
// (no install done, no preferences), while the registry finishes the install it was given and
// the watcher tells the phone.
TEST_F(AppRoadProcessTest, ACancelDuringTheInstallDetachesIt) {
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(transfer(*t, archive(item_)), std::optional<Dictionary>(reply(3, 0)));
    ASSERT_TRUE(t->sendDictionary(install(profile(item_))));
    // Sent straight after the install, without reading in between, so that it arrives while the
    // install is still running.
    ASSERT_TRUE(t->sendDictionary({{"T", 7}}));
    // Progress may have come before the cancel was read.
    Messages after = untilDone(*t);
    ASSERT_FALSE(after.empty());
    // The last message must be the cancelled one with code 6. An install that finished first would
    // end the list with type 6 instead and fail here.
    EXPECT_EQ(after.back(), reply(8, 6));
    // The cancel cuts off the phone's stream, not the registry's work, so the notice on the sync
    // service still comes.
    auto told = nextOfType(kAppSync, 4);
    ASSERT_TRUE(told) << "the registry's install reached no one";
    // The detached operation has ended (it logs its end either way); nothing more came.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return wareferryLog().find("Install succeeded for com.example.watchapp") != std::string::npos;
    }, kPatience));
    // Only meaningful after the wait above: before the operation has logged its end, silence could
    // just mean that it is still busy.
    EXPECT_FALSE(t->next(500ms)) << "the detached operation still spoke to the phone";
    EXPECT_TRUE(testsupport::waitUntil([&] { return platform::getOr<bool>(record(kApp), rec::isInstalled, false); }));
    // The same install without a cancel leaves k = v here, as the first test shows.
    EXPECT_FALSE(groupPreferences().count("k")) << "the detached install wrote preferences";
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
    expectNoDaemonCrashed();
}

// Hostile archives: an entry that climbs out of staging is refused as it arrives; the fixture
// app whose bundle claims to be a placeholder (which would spare it the signature checks) is
// staged without the claim. Nothing outside staging, nothing registered, no containers.
TEST_F(AppRoadProcessTest, HostileArchivesInstallNothingAndLeaveNothing) {
    // Where the climbing entry would land. From <staging>/<app dir>/Payload, the three ".." lead
    // to the app's directory, to the staging root and to Caches, so the file would appear beside
    // the staging directory.
    const std::string escape = device.hostPath("/private/var/mobile/Library/Caches/escaped.txt");
    ArchiveBuilder climbing(ArchiveBuilder::Format::Tar);
    climbing.add(ArchiveBuilder::dir("Payload")).add(ArchiveBuilder::dir("Payload/Example.app"))
        .add(ArchiveBuilder::file("Payload/Example.app/Info.plist", "<plist version=\"1.0\"><dict/></plist>"))
        .add(ArchiveBuilder::file("Payload/../../../escaped.txt", "out"));
    ArchiveBuilder claiming(ArchiveBuilder::Format::Tar);
    // Rebuilds the fixture entry by entry with paths relative to it. Apart from the attribute
    // added below, the archive is an ordinary, complete app.
    for (auto it = fs::recursive_directory_iterator(item_); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = fs::relative(it->path(), item_).string();
        if (it->is_directory()) {
            ArchiveBuilder::Entry dir = ArchiveBuilder::dir(path);
            // Only the bundle's own directory carries the claim, as an extended attribute in its
            // tar entry.
            if (it->path().filename() == "Example.app") {
                dir.xattrName = "user.com.velbin.stowd.placeholder";
                dir.xattrValue = "1";
            }
            claiming.add(dir);
        } else {
            // Keeps the owner's execute bit as 0755 or 0644, so the app's executable is still one
            // after unpacking.
            claiming.add(ArchiveBuilder::file(path, testsupport::readText(it->path()),
                                              (fs::status(it->path()).permissions() & fs::perms::owner_exec) != fs::perms::none ? 0755 : 0644));
        }
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> archive;
        // 9 for an archive refused while it arrives, 0 for one that is accepted. Only the accepted
        // one leaves something in staging to look at.
        int64_t done; // the transfer-done code
    };
    const Case cases[] = {{"an entry climbing out", climbing.build(), 9},
                          {"a placeholder claim", claiming.build(), 0}};
    // Both cases run on one device, so anything the first left behind would show in the checks of
    // the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = open();
        ASSERT_TRUE(t);
        EXPECT_EQ(transfer(*t, Data(c.archive.begin(), c.archive.end())),
                  std::optional<Dictionary>(reply(3, c.done)));
        if (c.done == 0) {
            const auto staged = entries(kStaging);
            ASSERT_EQ(staged.size(), 1u);
            const std::string bundle =
                device.hostPath(kStaging) + "/" + staged[0] + "/Payload/Example.app";
            // Checked first, because getxattr also fails for a path that does not exist and the
            // next check would then pass for the wrong reason.
            ASSERT_TRUE(fs::is_directory(bundle));
            EXPECT_LT(::getxattr(bundle.c_str(), "user.com.velbin.stowd.placeholder", nullptr, 0),
                      0);
            // The phone gives up before the install.
            EXPECT_TRUE(t->sendDictionary({{"T", 9}}));
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
        EXPECT_TRUE(stagingRootEmpty());
        EXPECT_FALSE(fs::exists(escape));
        // Asked for as an installed app and, below, with the flag that takes in placeholders:
        // neither kind may be registered.
        EXPECT_TRUE(record(kApp).empty()) << "registered: " << Value(record(kApp)).description();
        EXPECT_TRUE(record(kApp, true).empty());
        // From here on the traces an install leaves outside the registry: bundle, data and group
        // containers, and crated's signing record.
        EXPECT_TRUE(containersOfClass("Bundle/Application").empty());
        EXPECT_TRUE(entries(kDataContainers).empty());
        EXPECT_TRUE(entries(kGroupContainers).empty());
        EXPECT_TRUE(signingRecord(kApp).empty());
    }
    EXPECT_EQ(receivedOfType(kAppSync, 4), 0u);
    expectNoDaemonCrashed();
}

// The phone goes silent after the transfer: the watchdog (300 s on the daemon's scaled clock)
// shuts the stream down and nothing is installed.
TEST_F(AppRoadProcessTest, SilenceAfterTheTransferEndsInTheWatchdogsShutdown) {
    auto t = open();
    ASSERT_TRUE(t);
    EXPECT_EQ(transfer(*t, archive(item_)), std::optional<Dictionary>(reply(3, 0)));
    // No message may come in all that time. The watchdog's 300 seconds have to pass within these
    // 30 real ones, which the scaled clock sees to.
    EXPECT_FALSE(t->next(kPatience));
    // Tells the two kinds of silence apart: the stream was closed by the other side, not merely
    // quiet until the wait ran out.
    EXPECT_TRUE(t->shutDown());
    EXPECT_TRUE(testsupport::waitUntil([&] { return stagingEmpty(); }));
    // The log names the unscaled 300 seconds, whatever the test's time scale.
    EXPECT_NE(wareferryLog().find("Didn't get expected message from companion after 300 seconds. Resetting socket."),
              std::string::npos);
    EXPECT_FALSE(platform::getOr<bool>(record(kApp), rec::isInstalled, false));
    EXPECT_TRUE(signingRecord(kApp).empty());
    EXPECT_EQ(receivedOfType(kAppSync, 4), 0u);
    expectNoDaemonCrashed();
}

// The same app sent again with a new version: the phone is told of it as an update and the
// next delta session carries a second wrapper.
TEST_F(AppRoadProcessTest, TheSameAppAgainWithANewVersionIsAnUpdate) {
    Messages first;
    installFromThePhone(item_, &first);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.back(), reply(6, 0));
    // Taken here so that the wait for the update's notice further down cannot be answered by this
    // first one.
    auto told = nextOfType(kAppSync, 4);
    ASSERT_TRUE(told);
    ASSERT_TRUE(nextSend(appregistry::QSTSyncServiceName, [](const LinkSend& s) { return stepOf(s) == "request"; }));
    // Run to its end before the second install, so that the anchor moves on and the next delta
    // carries only what the update changed.
    ObserverSession delta = observerSession(false);
    ASSERT_EQ(delta.changes.size(), 2u);
    // Points into delta.changes, which keeps the object alive. The comparison at the end needs
    // delta to stay until then.
    auto* before = dynamic_cast<appregistry::QSTPBApplicationWrapper*>(delta.changes[0].get());
    ASSERT_TRUE(before);
    ASSERT_TRUE(testsupport::waitUntil([&] { return availableApps().count(kApp) == 1; }));
    // Kept to compare with later: the app stays listed during the update, so its presence alone
    // would not show that the entry was rewritten.
    const Value listedBefore = availableApps().at(kApp);

    workspacectl::FixtureAppLayout newer;
    // Only the two version keys differ. The bundle identifier stays the same, which makes this an
    // update and not a second app.
    newer.extraInfo = {{"BQBundleVersion", "2"}, {"BQBundleShortVersionString", "2.0"}};
    // Made under a name of its own, so it does not overwrite the first item.
    const std::string again = makeItem(newer, "item-2");
    Messages second;
    installFromThePhone(again, &second);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), reply(6, 0));
    auto update = nextOfType(kAppSync, 4);
    ASSERT_TRUE(update) << "the update reached no one";
    const Array entries = platform::getOr<Array>(update->payload.asDictionary(), "IA", Array{});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(platform::getOr<std::string>(entries[0].asDictionary(), "B", ""), kApp);
    // The short version string is what reaches the phone under V, not the bundle version "2".
    EXPECT_EQ(platform::getOr<std::string>(entries[0].asDictionary(), "V", ""), "2.0");
    EXPECT_NE(wareferryLog().find("Updating entry for app com.example.watchapp"), std::string::npos);
    // The count comes first because at() throws for a key that is missing, as it is if the file
    // cannot be read at that moment.
    EXPECT_TRUE(testsupport::waitUntil([&] { return availableApps().count(kApp) && availableApps().at(kApp) != listedBefore; }));

    // The update has to make the observer ask again. The request of the first install was already
    // taken above, so this must be a new one.
    ASSERT_TRUE(nextSend(appregistry::QSTSyncServiceName, [](const LinkSend& s) { return stepOf(s) == "request"; }));
    ObserverSession next = observerSession(false);
    EXPECT_TRUE(next.ended);
    ASSERT_EQ(next.changes.size(), 2u);
    auto* after = dynamic_cast<appregistry::QSTPBApplicationWrapper*>(next.changes[0].get());
    ASSERT_TRUE(after) << "no second wrapper";
    EXPECT_EQ(after->syncId(), kApp);
    // A higher sequence number shows that the registry recorded the app anew and did not send the
    // first wrapper again.
    EXPECT_GT(after->sequenceNumber(), before->sequenceNumber());
    expectNoDaemonCrashed();
}

} // namespace
