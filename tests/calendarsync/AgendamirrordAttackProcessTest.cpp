// agendamirrord against unprivileged local processes on its two local services: clients that
// never read their replies, floods of connections and calls, an exec in the middle of a
// request, and links in place of its pairing folder and its files there. The entitled client
// and the status question are still served, memory stays bounded, the mutator's rights are
// not gained by an exec, and the daemon (root) follows no link.
#include "tests/calendarsync/AgendamirrordFixture.h"

#include "platform/foundation/PropertyList.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace agendatest {
namespace {

using namespace std::chrono_literals;
using platform::Array;
using platform::Value;
constexpr const char* kNobody = "65534";

class AgendamirrordAttackProcessTest : public AgendamirrordFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to run clients as another user";
        AgendamirrordFixture::SetUp();
        if (HasFatalFailure())
            return;
        testsupport::letOthersThrough(device_.root());
    }
    struct Client {
        std::unique_ptr<testsupport::Process> process;
        std::string out;
        std::string text() const { return testsupport::readText(out); }
    };
    Client attacker(std::vector<std::string> argv) {
        Client c;
        c.out = files_.file("attacker-" + std::to_string(++clients_) + ".out");
        auto started = testsupport::Process::start(
            {std::move(argv), testsupport::environmentWith({"VELBIN_ROOT=" + device_.root()}), c.out, {}});
        EXPECT_TRUE(started.ok());
        if (started.ok())
            c.process = std::move(*started);
        return c;
    }
    // The status question is answered and the entitled client's first call reaches the phone.
    void expectServed() {
        auto answer = device_.run(testsupport::builtProgram("tests/calendarsync/agenda_plain_client"),
                                  {"status"});
        EXPECT_EQ(answer.exitCode, 0) << answer.err;
        EXPECT_NE(answer.out.find("syncing: 0"), std::string::npos) << answer.out;
        auto client = launchClient("agenda_mutator_client", "mutate");
        ASSERT_TRUE(client);
        auto message = nextMutation();
        ASSERT_TRUE(message) << "the entitled client's call never reached the phone";
        EXPECT_EQ(message->msgType(), std::optional<std::string>("setRemCom"));
        client->stop(1s);
        for (int i = 0; i < 5; ++i)
            nextMutation(); // the rest of its calls
    }
    std::string socketOf(const char* service) const {
        return device_.hostPath(platform::tube::ServiceSocket::kDirectoryDevicePath) + "/" + service;
    }

    testsupport::TempDir files_{"agenda-attack"};
    int clients_ = 0;
};

TEST_F(AgendamirrordAttackProcessTest, ClientsThatNeverReadAndFloodsOfConnectionsStallNobody) {
    startController();
    const pid_t pid = device_.servicePid(kLabel);
    ASSERT_GT(pid, 0);
    const long before = testsupport::statusField(pid, "VmRSS");
    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    std::vector<Client> attackers;
    attackers.push_back(attacker({idle, "--uid", kNobody, agendamirrord::kJAVStatusReporterService, "hold", "200"}));
    attackers.push_back(attacker({idle, "--uid", kNobody, agendamirrord::kJAVMutatorService, "hold", "200"}));
    // Status questions whose answers are never read.
    attackers.push_back(attacker({idle, "--uid", kNobody, agendamirrord::kJAVStatusReporterService, "flood",
                                  "8", "4000", "selector=isSyncingReply:"}));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return testsupport::linesStartingWith(attackers[0].text(), "connected ") == 1 &&
               attackers[1].text().find("connected ") != std::string::npos &&
               testsupport::linesStartingWith(attackers[2].text(), "flooding ") == 1;
    }, 30s)) << attackers[0].text() << attackers[1].text() << attackers[2].text();

    expectServed();
    EXPECT_EQ(device_.servicePid(kLabel), pid);
    const long after = testsupport::statusField(pid, "VmRSS");
    std::printf("[ agendamirrord memory ] VmRSS %ld kB before the attacks, %ld kB during them\n", before, after);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(after, before + 64 * 1024) << "kB";
    }
    for (auto& a : attackers)
        if (a.process)
            a.process->stop(1s);
    expectServed();
}

// An unsigned caller sends a mutation, hands its socket to a child and execs the entitled
// client: the mutation never goes out under the entitled client's name.
TEST_F(AgendamirrordAttackProcessTest, AnExecMidRequestGainsNoMutatorRights) {
    startController();
    const std::string request = files_.file("delete.plist");
    ASSERT_TRUE(platform::writePropertyListFile(
                    request,
                    Value(Dictionary{{"selector", "deleteEventId:title:start:inCalendarId:title:inSource:span:"},
                                     {"arguments", Array{Value("race-ev"), Value("Race"), Value(0.0),
                                                         Value("race-cal"), Value("Race"),
                                                         Value("race-store"), Value(int64_t(0))}}}),
                    platform::PropertyListFormat::Xml)
                    .ok());
    const std::string status = files_.file("status.plist");
    ASSERT_TRUE(platform::writePropertyListFile(
                    status, Value(Dictionary{{"selector", "isSyncingReply:"}, {"arguments", Array{}}}),
                    platform::PropertyListFormat::Xml)
                    .ok());
    const std::string entitled = testsupport::builtProgram("tests/calendarsync/agenda_mutator_client");
    struct Race {
        const char* service;
        const std::string* request;
    };
    const Race races[] = {{agendamirrord::kJAVMutatorService, &request},
                          {agendamirrord::kJAVStatusReporterService, &status}};
    for (const auto& race : races) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(race.service) + " round " + std::to_string(round));
            const std::string out = files_.file("race-" + std::to_string(++clients_));
            auto run = device_.run(testsupport::builtProgram("tests/platform/harness/harness_exec_client"),
                                   {"race-request", race.service, out, "invoke", *race.request, entitled,
                                    "status"});
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            ASSERT_TRUE(testsupport::waitUntil([&] { return !testsupport::readText(out).empty(); }, 30s));
        }
    }
    EXPECT_EQ(occurrences(log(), "race-store"), 0u) << "no raced mutation was taken";
    expectServed();
    EXPECT_EQ(occurrences(log(), "race-store"), 0u);
}

// The pairing folder and the files in it are the daemon's: links in their place are not
// followed to what they point at.
TEST_F(AgendamirrordAttackProcessTest, LinksInItsPairingFolderAreNotFollowed) {
    const std::string pairings = device_.hostPath(platform::hop::kHOPPairingStoreDirectory);
    std::string store;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(pairings, ec))
            if (entry.is_directory())
                store = entry.path().string();
        return !store.empty();
    })) << "hopd made no folder for the pairing";
    // Only root may plant one there.
    struct stat st {};
    ASSERT_EQ(::stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 0022, 0u);
    const std::string victim = device_.hostPath("/private/var/root/victim");
    std::filesystem::create_directories(victim);
    ASSERT_EQ(::symlink(victim.c_str(), (store + "/AgendakitSync").c_str()), 0);

    ASSERT_EQ(cratedtest::loadUnlockedSystemBag(), kDKReturnSuccess);
    runResetSession(Dictionary{{"kz", "end"}, {"session", "reset-1"}, {"state", "failed"},
                               {"code", int64_t(5)}});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(logShows("Scheduling retry sync in "));
    pid_t pid = device_.servicePid(kLabel);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
    EXPECT_TRUE(std::filesystem::is_empty(victim)) << "nothing was written through the link";
    const std::string folder = store + "/AgendakitSync";
    EXPECT_FALSE(std::filesystem::is_symlink(folder));
    EXPECT_TRUE(std::filesystem::exists(folder + "/tinyStore.plist"));

    // Links in place of its files: the small store's is replaced, the maps' are not opened.
    const std::string keep = victim + "/keep";
    ASSERT_TRUE(platform::writeFileAtomically(keep, "untouched").ok());
    for (const char* name : {"tinyStore.plist", "RecordMap.db", "SeenMap.db"}) {
        std::filesystem::remove(folder + "/" + name);
        ASSERT_EQ(::symlink(keep.c_str(), (folder + "/" + name).c_str()), 0) << name;
    }
    ASSERT_EQ(notify_post(__CalDatabaseChangedNotification), 0u);
    ASSERT_TRUE(logShows("Starting JAVSyncController", 2));
    ASSERT_EQ(notify_post(JAVDaemon::kTestingNotification), 0u);
    ASSERT_TRUE(logShows("Triggering full sync for testing notification", 2));
    pid = device_.servicePid(kLabel);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device_.servicePid(kLabel) != pid; }));
    EXPECT_EQ(testsupport::readText(keep), "untouched");
}

} // namespace
} // namespace agendatest
