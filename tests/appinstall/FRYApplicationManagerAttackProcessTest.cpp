// Unprivileged local processes against wareferryd's application-manager service: floods of
// idle connections and of requests whose replies are never read, huge and unfinished frames,
// an exec in the middle of a request, and a link planted where the daemon keeps its list. An
// entitled client is still answered, the daemon's memory stays bounded, and the link is never
// written through.
#include "tests/appinstall/FRYDaemonProcessFixture.h"

#include "appinstall/FRYWristelApplicationManagerProtocol.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/tube/ServiceSocket.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/ResidentMemoryBound.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using appinstall::kFRYApplicationManagerServiceName;
using platform::Array;
using platform::Dictionary;

class FRYApplicationManagerAttackProcessTest : public frytest::FRYDaemonProcessFixture {
protected:
    std::string socketPath() const {
        return device_.hostPath(platform::tube::ServiceSocket::kDirectoryDevicePath) + "/" +
               kFRYApplicationManagerServiceName;
    }
    // The phone gets the install request of the app.
    bool phoneAskedToInstall(const std::string& app) {
        return bool(nextSync([&](const phone::LinkSend& s) {
            return frytest::typeOf(s) == 15 &&
                   platform::getOr<Array>(s.payload.asDictionary(), "BL", Array{}) == Array{app};
        }));
    }

    testsupport::AttackerSet attackers{device_, "wareferry-attacks"};
};

TEST_F(FRYApplicationManagerAttackProcessTest, FloodsAndBadFramesNeitherStallNorGrowTheDaemon) {
    ASSERT_EQ(ask("all", {"install", "com.example.first"}), Dictionary{});
    const pid_t daemon = device_.servicePid(appinstall::kFRYServiceLabel);
    ASSERT_GT(daemon, 0);
    const testsupport::ResidentMemoryBound memory(daemon);

    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames = testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    const std::string flooder = testsupport::builtProgram("tests/appinstall/clients/wareferry_manager_flood_client");
    attackers.start("hold",
                    {idle, "--uid", "65534", kFRYApplicationManagerServiceName, "hold", "40"});
    // Entitled, so every request is admitted, and never reading what it is answered.
    attackers.start("flood", {flooder, "--uid", "65533", kFRYApplicationManagerServiceName, "flood",
                              "4", "2000", "selector=removeApplicationUserData:"});
    attackers.start("data", {frames, socketPath(), "data", "4", "8000000"});
    attackers.start("partial", {frames, socketPath(), "partial", "4", "4000000"});
    ASSERT_TRUE(
        attackers.ready({{"flood", "flooding"}, {"data", "sent"}, {"partial", "sent"}}, 30s));

    EXPECT_EQ(ask("all", {"install", "com.example.during"}), Dictionary{});
    EXPECT_TRUE(phoneAskedToInstall("com.example.during"));
    EXPECT_EQ(errorCode(ask("plain", {"remove"})), 27);
    EXPECT_EQ(device_.servicePid(appinstall::kFRYServiceLabel), daemon);
    EXPECT_TRUE(memory.held());
}

TEST_F(FRYApplicationManagerAttackProcessTest, AnExecMidRequestLeavesTheDaemonServing) {
    const pid_t daemon = device_.servicePid(appinstall::kFRYServiceLabel);
    EXPECT_EQ(ask("all", {"install", "com.example.gone", "--exec-mid-request"}).count("failed"), 1u)
        << "the exec'd program prints nothing";
    EXPECT_EQ(ask("all", {"list", "--exec-mid-request"}).count("failed"), 1u);
    EXPECT_EQ(ask("all", {"icon", "com.example.gone", "1", "--exec-mid-request"}).count("failed"), 1u);
    EXPECT_EQ(ask("all", {"install", "com.example.after"}), Dictionary{});
    EXPECT_TRUE(phoneAskedToInstall("com.example.after"));
    EXPECT_EQ(device_.servicePid(appinstall::kFRYServiceLabel), daemon);
}

// The list file's place planted with a link to a file of root's before the daemon starts: it
// is read as a damaged list, rebuilt, and the new list replaces the link.
class FRYApplicationManagerLinkProcessTest : public frytest::FRYDaemonProcessFixture {
protected:
    void adjust(Dictionary&) override {
        const std::string directory = device_.hostPath("/private/var/mobile/Library/Wareferry");
        fs::create_directories(directory);
        fs::create_directories(fs::path(victim()).parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(victim(), "untouched"));
        fs::create_symlink(victim(), listFile());
    }
    std::string victim() const { return device_.hostPath("/private/var/root/victim"); }
    std::string listFile() const {
        return device_.hostPath("/private/var/mobile/Library/Wareferry/AvailableApps.plist");
    }
};

TEST_F(FRYApplicationManagerLinkProcessTest, ALinkPlantedForTheListIsReplacedNotWrittenThrough) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fs::is_symlink(listFile()); }));
    EXPECT_EQ(testsupport::readText(victim()), "untouched");
    auto saved = platform::readPropertyListFile(listFile());
    ASSERT_TRUE(saved && saved->isDictionary());
    EXPECT_EQ(platform::getOr<uint64_t>(saved->asDictionary(), "Version", 0), 2u);
    // And the service is served as ever.
    EXPECT_EQ(errorCode(ask("plain", {"remove"})), 27);
}

} // namespace
