// hopd against unprivileged local processes: a watch client that never reads what hopd sends
// it, floods of connections and calls, huge and partial tube frames, an exec in the middle of
// a request, a phone that holds a partial frame, and a link planted as the spool. None of them
// stalls the other clients, holds on to memory, or has hopd (root) follow the link.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPProtocol.h"
#include "platform/hop/HOPIdentity.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/HOPTLSChannel.h"
#include "platform/tube/UnixSocket.h"
#include "platform/tube/WireFormat.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tests/platform/tube/RawTubePeer.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hoptest {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using namespace platform::hop;
using testsupport::linesStartingWith;
using testsupport::readText;
using tubetest::RawTubePeer;
namespace wire = platform::tube::wire;

constexpr const char* kNobody = "65534";

// simkernel keeps the table of images by which tube tells that a peer exec'd.
class HOPAttackTest : public HOPProcessTest {
protected:
    HOPAttackTest() : HOPProcessTest({.longRoot = true, .timeScale = testsupport::kTestTimeScale, .withKernel = true}) {}
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to run clients as another user";
        HOPProcessTest::SetUp();
        testsupport::letOthersThrough(device_.root());
        pair(kPhoneA);
        good_ = open();
        ASSERT_TRUE(good_);
        auto link = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok()) << link.error().description();
        phone_ = std::move(*link);
        ASSERT_TRUE(phone_->hello(kPhoneA, "Phone").ok());
        // Answered once hopd has the hello: a later connection of the phone replaces this one.
        auto id = phone_->sendMessage(kService, Dictionary{{"setup", true}});
        ASSERT_TRUE(id.ok() && phone_->ackFor(*id));
        pid_ = device_.servicePid(kHOPServiceLabel);
        ASSERT_GT(pid_, 0);
    }

    // A program on the root as another process; its output goes to a file.
    struct Client {
        std::unique_ptr<testsupport::Process> process;
        std::string out;
        std::string text() const { return readText(out); }
    };
    Client start(std::vector<std::string> argv) {
        Client c;
        c.out = files_.file("client-" + std::to_string(++clients_) + ".out");
        auto started = testsupport::Process::start(
            {std::move(argv), testsupport::environmentWith({"VELBIN_ROOT=" + device_.root()}), c.out, {}});
        EXPECT_TRUE(started.ok());
        if (started.ok())
            c.process = std::move(*started);
        return c;
    }
    Client watchClient(const char* mode, const char* uid = kNobody) {
        return start({testsupport::builtProgram("tests/platform/hop/hop_watch_client"), "--uid", uid,
                      mode, kService});
    }

    // A message from the phone reaches the good client, ten times over, while the attacker
    // holds on: a stalled hopd never delivers it (how fast is the benchmarks' business).
    void expectServed() {
        for (int i = 0; i < 10; ++i) {
            const std::string tag = "served-" + std::to_string(++served_);
            auto id = phone_->sendMessage(kService, Dictionary{{"tag", tag}});
            ASSERT_TRUE(id.ok());
            ASSERT_TRUE(phone_->ackFor(*id, 10s)) << tag;
            ASSERT_TRUE(log_->waitFor([&](const std::vector<Heard>& all) {
                for (const auto& h : all)
                    if (h.kind == "message" && h.payload.isDictionary() &&
                        h.payload.asDictionary().count("tag") &&
                        h.payload.asDictionary().at("tag") == Value(tag))
                        return true;
                return false;
            })) << tag;
        }
    }

    long residentKB() const { return testsupport::statusField(pid_, "VmRSS"); }

    std::shared_ptr<HOPService> good_;
    std::unique_ptr<phone::PhoneLink> phone_;
    pid_t pid_ = 0;
    testsupport::TempDir files_{"hop-attack"};
    int clients_ = 0;
    int served_ = 0;
};

// The stopped client's share of hopd's messages waits in its connection until that connection
// is given up; the good client hears every one meanwhile.
TEST_F(HOPAttackTest, AClientThatNeverReadsStallsNobodyAndCostsBoundedMemory) {
    Client mute = watchClient("mute");
    ASSERT_TRUE(testsupport::waitUntil([&] { return mute.text().find("opened") != std::string::npos; }))
        << mute.text();
    expectServed();
    const long before = residentKB();
    constexpr int kMessages = 96;
    const Data megabyte(1u << 20, 0x42);
    for (int i = 0; i < kMessages; ++i) {
        auto id = phone_->sendData(kService, megabyte);
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(phone_->ackFor(*id, 10s)) << i;
    }
    EXPECT_TRUE(log_->waitFor([&](const std::vector<Heard>& all) {
        return std::count_if(all.begin(), all.end(), [](const Heard& h) { return h.kind == "data"; }) ==
               kMessages;
    })) << log_->count("data");
    expectServed();
    const long after = residentKB();
    std::printf("[ hopd memory ] %d MB for a client that never reads: VmRSS %ld kB before, %ld kB "
                "after\n",
                kMessages, before, after);
    if (testsupport::kResidentMemoryIsMeaningful) {
        EXPECT_LT(after - before, 64 * 1024) << "kB";
    }
    mute.process->kill(SIGKILL);
    mute.process->wait(10s);
    expectServed();
}

// The phone hears "taken" only from a live receiver: a connection whose process has gone (here
// held open by its child) reads nothing, so hopd answers "not delivered".
TEST_F(HOPAttackTest, AReceiverWhoseProcessIsGoneTakesNothing) {
    Client orphan = start({testsupport::builtProgram("tests/platform/hop/hop_watch_client"),
                           "--uid", kNobody, "orphan", kManualService});
    ASSERT_EQ(orphan.process->wait(30s), 0) << orphan.text();
    const auto at = orphan.text().find("holder ");
    ASSERT_NE(at, std::string::npos) << orphan.text();
    const pid_t holder = pid_t(std::atoi(orphan.text().c_str() + at + 7));
    ASSERT_GT(holder, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() { ::kill(pid, SIGKILL); }
    } reaper{holder};
    for (int i = 0; i < 3; ++i) {
        auto id = phone_->sendMessage(kManualService, Dictionary{{"n", int64_t(i)}});
        ASSERT_TRUE(id.ok());
        auto ack = phone_->ackFor(*id, 10s);
        ASSERT_TRUE(ack) << i;
        EXPECT_FALSE(ack->ok) << i;
        EXPECT_EQ(ack->code, kHOPErrorNotDelivered) << i;
    }
    expectServed();
}

TEST_F(HOPAttackTest, FloodsOfConnectionsAndCallsStallNobody) {
    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const int threadsBefore = testsupport::threadCount(pid_);
    Client holder = start({idle, "--uid", kNobody, kHOPTubeServiceName, "hold", "400"});
    Client flooder = start({idle, "--uid", kNobody, kHOPTubeServiceName, "flood", "8", "5000",
                            std::string("selector=") + std::string(HOPDaemonProtocol::Devices::selector)});
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return linesStartingWith(flooder.text(), "flooding ") == 1; }, 30s))
        << flooder.text();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return linesStartingWith(holder.text(), "connected ") == 1; }, 30s))
        << holder.text();
    expectServed();
    // A new client still opens its service and hears the phone.
    Client other = watchClient("open", "0");
    ASSERT_EQ(other.process->wait(30s), 0);
    EXPECT_NE(other.text().find("opened"), std::string::npos) << other.text();
    const int threadsDuring = testsupport::threadCount(pid_);
    holder.process->kill(SIGKILL);
    flooder.process->kill(SIGKILL);
    holder.process->wait(10s);
    flooder.process->wait(10s);
    expectServed();
    std::printf("[ hopd threads ] %d before the flood, %d during it\n", threadsBefore, threadsDuring);
    EXPECT_LE(threadsDuring, threadsBefore + 32);
}

TEST_F(HOPAttackTest, HugeAndPartialTubeFramesCloseOnlyTheirConnection) {
    // A length past any frame hopd takes.
    auto huge = RawTubePeer::connect(kHOPTubeServiceName);
    ASSERT_NE(huge, nullptr);
    ASSERT_TRUE(huge->write(Data{0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0}));
    EXPECT_TRUE(huge->closedByPeer());
    // A frame begun and never finished, by many peers at once.
    std::vector<std::unique_ptr<RawTubePeer>> partial;
    for (int i = 0; i < 32; ++i) {
        partial.push_back(RawTubePeer::connect(kHOPTubeServiceName));
        ASSERT_NE(partial.back(), nullptr);
        Data begun{0x00, 0x10, 0x00, 0x00};
        begun.resize(64 * 1024, 0x01);
        ASSERT_TRUE(partial.back()->write(begun));
    }
    expectServed();
    for (auto& p : partial)
        EXPECT_TRUE(p->closedByPeer(30s)) << "hopd waits for ever on a partial frame";
    expectServed();
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An unsigned caller asks to open the service, hands its socket to a child and execs the
// entitled client: the child reads the unsigned caller's refusal, or a closed connection.
TEST_F(HOPAttackTest, AnExecAfterTheRequestGainsNothing) {
    const std::string request = files_.file("open.plist");
    ASSERT_TRUE(writePropertyListFile(
                    request,
                    Value(Dictionary{{"selector", std::string(HOPDaemonProtocol::OpenService::selector)},
                                     {"arguments", Array{Value(kService), Value(false)}}}),
                    PropertyListFormat::Xml)
                    .ok());
    // Answers carry a null error the harness cannot print, so hopd's log tells what they were.
    auto refusals = [&] {
        return countOf(device_.serviceLog(kHOPServiceLabel),
                       std::string("may not open the service ") + kService);
    };
    size_t answered = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const std::string out = files_.file("race-" + std::to_string(round));
        auto run = device_.run(testsupport::builtProgram("tests/platform/harness/harness_exec_client"),
                               {"race-request", kHOPTubeServiceName, out, "invoke", request,
                                testsupport::builtProgram("tests/platform/hop/hop_watch_client"),
                                "open", kService});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_TRUE(testsupport::waitUntil([&] { return !contents(out).empty(); }, 30s));
        answered += contents(out) != "invalid";
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return refusals() == answered; }))
        << answered << " answered, " << refusals() << " refused";
    expectServed();
}

TEST_F(HOPAttackTest, APhoneConnectionHoldingAPartialFrameStallsNobody) {
    std::vector<std::unique_ptr<phone::PhoneLink>> holders;
    for (int i = 0; i < 8; ++i) {
        auto link = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        Data begun{0x00, 0x10, 0x00, 0x00};
        begun.resize(4096, 0x01);
        ASSERT_TRUE((*link)->writeRaw(begun).ok());
        holders.push_back(std::move(*link));
    }
    expectServed();
    // The watch's sends still reach the phone.
    std::string id;
    Error error;
    ASSERT_TRUE(good_->sendMessage(Dictionary{{"k", 1}}, {HOPDefaultPairedDevice}, 100, {}, &id, &error))
        << error.description();
    auto got = phone_->nextSend(10s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->identifier, id);
}

// The active phone stops reading, or takes a byte at a time, while the watch sends it
// megabytes: hopd gives that phone up once a frame has not gone in the stall time, however
// often a byte moves, instead of holding every client behind its writes.
TEST_F(HOPAttackTest, APhoneThatDoesNotDrainIsGivenUp) {
    struct Case {
        const char* name;
        bool tricklesBytes;
    };
    for (const Case c : {Case{"stops reading", false}, Case{"reads a byte at a time", true}}) {
        SCOPED_TRACE(c.name);
        auto givenUp = [&] {
            const std::string log = device_.serviceLog(kHOPServiceLabel);
            size_t n = 0;
            for (size_t at = 0; (at = log.find("stopped reading", at)) != std::string::npos; ++at)
                ++n;
            return n;
        };
        const size_t before = givenUp();
        auto raw = tube::UnixSocket::connect(DevicePath(kHOPLinkSocketPath));
        ASSERT_TRUE(raw.ok());
        int small = 4096;
        ::setsockopt(raw->get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        auto identity = HOPIdentity::loadOrCreate(phone::PhoneLink::defaultStateDirectory() + "/identity.pem", "phone");
        ASSERT_TRUE(identity.ok());
        auto channel = HOPTLSChannel::connect(std::move(*raw), *identity, kPhoneA, std::chrono::steady_clock::now() + 20s);
        ASSERT_TRUE(channel.ok()) << channel.error().description();
        auto hello = encodeLinkFrame(HOPFrameKind::Hello, Dictionary{{frame::kPairingID, kPhoneA}, {frame::kName, "Phone"}});
        ASSERT_TRUE(hello.ok());
        ASSERT_TRUE((*channel)->writeAll(*hello, std::chrono::steady_clock::now() + 20s));
        ASSERT_TRUE(phone_->waitClosed()) << "the reading phone was not replaced";
        std::atomic<bool> trickling = c.tricklesBytes;
        std::thread trickle([&, fd = (*channel)->fd()] {
            for (char byte; trickling && ::recv(fd, &byte, 1, 0) == 1;)
                std::this_thread::sleep_for(20ms);
        });
        const Data megabyte(1u << 20, 0x17);
        for (int i = 0; i < 16; ++i) {
            std::string id;
            Error error;
            ASSERT_TRUE(good_->sendData(megabyte, {HOPDefaultPairedDevice}, 100, {}, &id, &error))
                << error.description();
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return givenUp() > before; })) << device_.serviceLog(kHOPServiceLabel);
        trickling = false;
        (*channel)->abort();
        trickle.join();
        // Another client opens its service, and a phone that reads gets what waited.
        Client other = watchClient("open", "0");
        ASSERT_EQ(other.process->wait(30s), 0);
        EXPECT_NE(other.text().find("opened"), std::string::npos) << other.text();
        auto link = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
        ASSERT_TRUE(link.ok());
        phone_ = std::move(*link);
        ASSERT_TRUE(phone_->hello(kPhoneA, "Phone").ok());
        expectServed();
        EXPECT_TRUE(phone_->nextSend(10s));
        while (phone_->nextSend(2s)) {
        }
    }
}

// The spool replaced by a link to a directory outside: hopd writes nothing through it, and the
// phone hears that the resource was not delivered.
TEST_F(HOPAttackTest, ALinkPlantedAsTheSpoolIsNotFollowed) {
    testsupport::TempDir elsewhere{"hop-elsewhere"};
    const std::string spool = device_.hostPath(kHOPSpoolDirectory);
    std::filesystem::remove_all(spool);
    std::filesystem::create_directories(std::filesystem::path(spool).parent_path());
    std::filesystem::create_directory_symlink(elsewhere.path(), spool);
    const std::string file = files_.file("resource.bin");
    std::ofstream(file) << "resource bytes";
    auto id = phone_->sendResource(kService, file, Dictionary{{"m", 1}});
    ASSERT_TRUE(id.ok());
    auto ack = phone_->ackFor(*id, 10s);
    ASSERT_TRUE(ack);
    EXPECT_FALSE(ack->ok);
    EXPECT_EQ(ack->code, kHOPErrorNotDelivered);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    EXPECT_TRUE(std::filesystem::is_symlink(spool));
    EXPECT_EQ(log_->count("resource"), 0u);
    expectServed();
}

} // namespace
} // namespace hoptest
