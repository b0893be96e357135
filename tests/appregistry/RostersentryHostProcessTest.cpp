// The registry observer plug-in as it runs on a watch: the plug-in host under svcmgr loads the
// built bundle, and the phone tool's sessions reach it through the phone link.
#include "tests/appregistry/QSTSyncProcessFixture.h"

#include "appregistry/launch/RostersentryServiceDefinition.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/notify/Notify.h"
#include "platform/prefs/Preferences.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tools/phone/PhoneLink.h"

#include <csignal>
#include <fstream>
#include <sstream>

namespace appregistry {
namespace {

using namespace std::chrono_literals;
using platform::Dictionary;
using Ids = std::vector<std::string>;

class RostersentryHostProcessTest : public QSTSyncProcessFixture {
protected:
    // The host starts once the phone is paired, so its first request has a phone to go to.
    void SetUp() override {
        QSTSyncProcessFixture::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be checked here before the device is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(device.addService(RostersentryServiceDefinition(RostersentryBuiltHostPath(),
                                                                    RostersentryBuiltBundlePath())).ok());
        ASSERT_TRUE(testsupport::waitUntil([&] { return device.servicePid(kRostersentryLabel) > 0; }, 20s));
        // Kept so that a test can tell a host that went on serving from one that was restarted.
        pid_ = device.servicePid(kRostersentryLabel);
        // Adding the service started the device's services again: the phone's first look
        // must find hopd listening, not a link that is not there yet.
        ASSERT_TRUE(waitForTheLink());
    }
    // Has the phone tool wait for a request and answers its reset flag: true for a full session,
    // false for a delta or when the flag is missing, and nullopt when no request was printed.
    std::optional<bool> nextRequest() {
        auto r = phone({"expect", "--id", kPhone});
        phoneSaid_ = r.out + r.err;
        for (const auto& doc : printedDocuments(r.out))
            if (auto* p = platform::get<Dictionary>(doc, "payload");
                p && platform::getOr<std::string>(*p, "kz", {}) == "request")
                return platform::getOr<bool>(*p, "reset", false);
        return std::nullopt;
    }
    // The anchor in the host's defaults: its label's domain.
    std::pair<std::string, uint64_t> persisted() {
        // Reads the file itself, so it shows what has really reached the disk. A missing file or
        // one that is not a dictionary gives an empty UUID and 0, which fullSession() takes as
        // nothing saved yet.
        auto file = platform::readPropertyListFile(platform::prefs::preferencesFilePath(kRostersentryLabel));
        if (!file || !file->isDictionary())
            return {};
        const Dictionary& d = file->asDictionary();
        return {platform::getOr<std::string>(d, QSTPersistedUUIDKey, {}),
                platform::getOr<uint64_t>(d, QSTPersistedSequenceNumberKey, 0)};
    }
    bool bundleMapped() {
        // The maps file lists what the process has mapped, so finding the bundle's name there
        // shows that this very process loaded it.
        std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
        std::stringstream text;
        text << maps.rdbuf();
        return text.str().find("Rostersentry.so") != std::string::npos;
    }
    // A full session, which also leaves an anchor on disk.
    PhoneSession fullSession() {
        PhoneSession s = session({"--reset"}).get();
        EXPECT_EQ(s.exitCode, 0) << s.out;
        // The anchor may reach the disk after the phone tool has finished, so it is waited for.
        // Callers can then count on it being there.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !persisted().first.empty(); }));
        return s;
    }

    pid_t pid_ = 0;
    std::string phoneSaid_; // what the phone printed when last asked for a request, to show
};

TEST_F(RostersentryHostProcessTest, TheHostLoadsTheBundleAndServesFullThenDeltaSessions) {
    // The host maps the bundle a moment after svcmgr reports its pid.
    EXPECT_TRUE(testsupport::waitUntil([&] { return bundleMapped(); }, 20s));
    EXPECT_EQ(nextRequest(), std::optional<bool>(true)) << "no anchor yet: a full session is asked for\n"
                                                        << phoneSaid_;
    PhoneSession full = fullSession();
    // No app is installed yet, so a full session carries the metadata and nothing else.
    EXPECT_EQ(identifiers(full), Ids{"metadata"});

    installApp();
    PhoneSession delta = session({}).get();
    ASSERT_EQ(delta.exitCode, 0) << delta.out;
    ASSERT_EQ(identifiers(delta), (Ids{kApp, "metadata"}));
    // The order of the identifiers was asserted just above, so the last object should be the
    // metadata. The cast gives null for another type, and that is checked before use.
    auto* metadata = dynamic_cast<QSTPBWorkspaceMetadata*>(delta.objects.back().get());
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // UUID and sequence number are compared as a pair with what the phone was sent, because an
        // anchor is only meaningful with both.
        return persisted() == std::make_pair(*metadata->uUID(), uint64_t(metadata->sequenceNumber()));
    })) << "the delta's anchor is kept in the host's defaults";
    EXPECT_EQ(metadata->uUID(), knowledgeUUID());
    // The same pid shows that one process served both sessions.
    EXPECT_EQ(device.servicePid(kRostersentryLabel), pid_);
}

TEST_F(RostersentryHostProcessTest, TheFullSyncNotificationMakesTheNextSessionFull) {
    // Takes the request made for want of an anchor out of the way, so that the one expected after
    // the notification is a new one.
    ASSERT_EQ(nextRequest(), std::optional<bool>(true)) << phoneSaid_;
    fullSession();
    // An anchor is saved by now, so it is the notification, and not a missing anchor, that makes
    // the next request ask for a reset.
    ASSERT_EQ(notify_post(QSTFullSyncNotification), NOTIFY_STATUS_OK);
    EXPECT_EQ(nextRequest(), std::optional<bool>(true)) << phoneSaid_;
}

TEST_F(RostersentryHostProcessTest, BadSessionsFromThePhoneAndAFloodOnTheLinkLeaveItServing) {
    ASSERT_EQ(nextRequest(), std::optional<bool>(true)) << phoneSaid_;
    fullSession();
    {
        // The link lives only in this block, so it is gone before the phone tool opens sessions of
        // its own.
        auto link = phone::PhoneLink::connectAt(platform::DevicePath(platform::hop::kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        ASSERT_TRUE((*link)->hello(kPhone, "Phone").ok());
        // Sent in this order: an end for a session that was not started, a start without a name, a
        // change for the unknown session, two proper starts, a change whose data announces more
        // bytes than it holds, a failed end followed by a second end for the same session, and an
        // unknown kind with a number as its session. "taker" is started and left open.
        const std::vector<Dictionary> steps = {
            {{"kz", "end"}, {"session", "ghost"}, {"state", "finished"}},
            {{"kz", "start"}},
            {{"kz", "change"}, {"session", "ghost"}, {"type", 1}, {"data", platform::Data{0xff, 0x01}}},
            {{"kz", "start"}, {"session", "taker"}, {"reset", true}, {"watchSends", false}},
            {{"kz", "start"}, {"session", "giver"}, {"reset", false}, {"watchSends", false}},
            {{"kz", "change"}, {"session", "giver"}, {"type", 1}, {"data", platform::Data{0x0a, 0x7f}}},
            {{"kz", "end"}, {"session", "giver"}, {"state", "failed"}, {"domain", "KZErrorDomain"}, {"code", 2011}},
            {{"kz", "end"}, {"session", "giver"}, {"state", "finished"}},
            {{"kz", "nonsense"}, {"session", 7}},
        };
        for (const auto& step : steps) {
            auto id = (*link)->sendMessage(QSTSyncServiceName, step);
            ASSERT_TRUE(id.ok());
            (*link)->ackFor(*id, 5s);
            // Takes what the watch sends back until 100 ms pass without anything, so that one
            // step's answers are not left waiting when the next goes out.
            while ((*link)->nextSend(100ms)) {
            }
        }
    }
    // Unprivileged local clients flood the link daemon while the phone syncs.
    testsupport::TempDir files("rostersentry-flood");
    auto flooder = testsupport::Process::start(
        {{testsupport::builtProgram("tests/platform/tube/tube_idle_client"), "--uid", "65534",
          platform::hop::kHOPTubeServiceName, "flood", "8", "2000",
          std::string("selector=") + std::string(platform::hop::HOPDaemonProtocol::Devices::selector)},
         testsupport::environmentWith({"VELBIN_ROOT=" + device.root()}), files.file("flood.out"), {}});
    ASSERT_TRUE(flooder.ok());
    // Waits until the client says it is flooding; otherwise the session below could finish before
    // the flood had begun.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::ifstream out(files.file("flood.out"));
        std::stringstream text;
        text << out.rdbuf();
        return text.str().find("flooding ") != std::string::npos;
    }, 30s));
    // Runs while the flood is still on and has to complete as a full session all the same.
    PhoneSession again = session({"--reset"}).get();
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(identifiers(again), Ids{"metadata"});
    (*flooder)->kill(SIGKILL);
    (*flooder)->wait(10s);
    EXPECT_EQ(device.servicePid(kRostersentryLabel), pid_) << "the host never restarted";
    // An ordinary session must work as well, not just one that starts over with a reset.
    PhoneSession delta = session({}).get();
    EXPECT_EQ(delta.exitCode, 0) << delta.out;
}

TEST_F(RostersentryHostProcessTest, ALinkPlantedAsItsDefaultsFileIsReplacedNotFollowed) {
    const std::string defaults = platform::prefs::preferencesFilePath(kRostersentryLabel);
    const std::string victim = device.scratch("victim.plist");
    writeFile(victim, "keep");
    // The directory may not exist yet, and remove() merely returns false if there is no file, so
    // the link can be planted in either case.
    std::filesystem::create_directories(std::filesystem::path(defaults).parent_path());
    std::filesystem::remove(defaults);
    std::filesystem::create_symlink(victim, defaults);
    ASSERT_EQ(nextRequest(), std::optional<bool>(true)) << phoneSaid_;
    // Makes the host save its anchor. fullSession() sees that anchor through a link as well as in
    // a plain file, so the checks below are what tell the two apart.
    fullSession();
    std::ifstream in(victim);
    // The extra parentheses keep this from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep");
    // is_symlink looks at the path itself and does not follow it, so this holds only if a real
    // file has taken the link's place.
    EXPECT_FALSE(std::filesystem::is_symlink(defaults));
}

} // namespace
} // namespace appregistry
