// Who may speak on the phone link, through the real hopd and the simulated phone: the paired
// phone is served; a phone the watch does not know, one showing another key for a known
// pairing, one unpaired, one whose code was not confirmed, and a stream connection with
// another key are refused, and nothing of theirs is stored. And what crosses the link is
// never plaintext.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPService.h"
#include "platform/tube/UnixSocket.h"
#include "tests/platform/hop/HOPProcessFixture.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace hoptest {
namespace {

using namespace std::chrono_literals;
using namespace platform;
using namespace platform::hop;

// Drives a real hopd with the command line tools, and in places with a PhoneLink, and judges each
// attempt by the exit code, hopd's log and the registry file on disk. The fixture pairs kPhoneA
// before each test, so there is one phone that has to be served; a second state path gives another
// phone with its own key. The table test runs its cases in order against the same hopd, so
// pairings left by one case are there for the next. The capture test puts a relay between the two
// ends and searches the bytes it copied.
constexpr const char* kPhoneC = "9C2E4B61-7D3A-4F18-B5E0-2A6D8C1F3E47";

// A file that cannot be opened reads as an empty string, so a caller that polls for text in it
// simply finds nothing yet.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HOPTrustTest : public HOPProcessTest {
protected:
    // The base fixture comes first, because pairing needs its device and hopd.
    void SetUp() override {
        HOPProcessTest::SetUp();
        pair(kPhoneA);
    }
    // The pairings hopd keeps on disk.
    std::string registry() const { return fileText(device_.hostPath(kHOPRegistryPath)); }
    // Polls, because hopd logs from its own process and the line may land after the phone's tool
    // has already exited. False means the text had not appeared when waitUntil gave up.
    bool logged(const std::string& text) const {
        return testsupport::waitUntil(
            [&] { return device_.serviceLog(kHOPServiceLabel).find(text) != std::string::npos; });
    }
    // Another phone: a key of its own.
    std::string otherState() const { return others_.file("phone-state"); }
    // Blocks until hopctl has exited, which suits commands that answer at once or run into their
    // own time limit. Use startHopctl when the test has to act while the command is still running.
    testsupport::Device::RunResult hopctl(const std::vector<std::string>& args) {
        return device_.run(testsupport::builtProgram("tools/hopctl/hopctl"), args);
    }
    // Returns while hopctl is still running, with its standard output going to the file `out`, so
    // that the text can be read after the process has ended. Null means it did not start.
    std::unique_ptr<testsupport::Process> startHopctl(const std::vector<std::string>& args,
                                                      const std::string& out) {
        std::vector<std::string> argv{testsupport::builtProgram("tools/hopctl/hopctl")};
        argv.insert(argv.end(), args.begin(), args.end());
        auto launch = device_.launch(argv);
        launch.stdoutPath = out;
        auto started = testsupport::Process::start(launch);
        return started.ok() ? std::move(*started) : nullptr;
    }
    // The same for the phone tool, so that a phone can wait in a ceremony while the test acts for
    // the watch.
    std::unique_ptr<testsupport::Process> startPhone(const std::vector<std::string>& args,
                                                     const std::string& out) {
        std::vector<std::string> argv{testsupport::builtProgram("tools/phone/phone")};
        argv.insert(argv.end(), args.begin(), args.end());
        auto launch = device_.launch(argv);
        launch.stdoutPath = out;
        auto started = testsupport::Process::start(launch);
        return started.ok() ? std::move(*started) : nullptr;
    }

    // Holds the other phone's state and the scratch files. gtest builds a new fixture object for
    // each test, so each test has its own.
    testsupport::TempDir others_{"hop-trust"};
};

// The code the tool printed ("pairing code 123456").
std::string codeIn(const std::string& out) {
    // The searched text is 13 characters long, so the code starts 13 past the match: "pairing code
    // 123456" gives "123456". Without a match the result is empty, which fails the caller's check
    // for six characters.
    auto at = out.find("pairing code ");
    return at == std::string::npos ? std::string() : out.substr(at + 13, 6);
}

TEST_F(HOPTrustTest, WhoConnectsAndWhatTheyGet) {
    auto s = open();
    ASSERT_TRUE(s);
    struct Case {
        const char* name;
        std::function<testsupport::Device::RunResult()> attempt;
        // Also says how the exit code is read: 0 for served, anything else for refused. Attempts
        // that are not a plain tool run set the exit code themselves to fit this.
        bool served;
        const char* logged;    // hopd's line, when refused
        const char* notStored; // a pairing that must not be on disk afterwards
    };
    // Used twice: as the case that must be served, and after each case to show that the paired
    // phone still gets through.
    const std::vector<std::string> sendA{"send",   "--id",      kPhoneA, "--service",
                                         kService, "--message", "k=v"};
    // The order matters, since the registry carries over. The case that really pairs kPhoneC
    // stands last, because two earlier ones require that id to be absent from disk. The lambdas
    // capture locals by reference and run in the loop below, while those locals still exist.
    const Case cases[] = {
        {"the paired phone", [&] { return phone(sendA); }, true, nullptr, nullptr},
        {"an unknown phone outside a ceremony",
         [&] {
             return phone({"--state", otherState(), "pair", "--id", kPhoneC, "--seconds", "5"});
         },
         false, "pairing is not open on the watch", kPhoneC},
        {"a known pairing with another key",
         [&] {
             auto args = sendA;
             // The option goes in front of the subcommand, giving "--state <path> send --id ...":
             // the id is the paired one, but the key comes from the other state.
             args.insert(args.begin(), {"--state", otherState()});
             return phone(args);
         },
         false, "is not the one pairing", nullptr},
        {"the right key after its unpairing",
         [&] {
             pair(kPhoneB);
             auto unpaired = phone({"unpair", "--id", kPhoneB});
             EXPECT_EQ(unpaired.exitCode, 0) << unpaired.err;
             // The unpair command can return before hopd has rewritten the registry. Sending
             // earlier could still meet the old pairing and be served.
             EXPECT_TRUE(testsupport::waitUntil(
                 [&] { return registry().find(kPhoneB) == std::string::npos; }));
             return phone({"send", "--id", kPhoneB, "--service", kService, "--message", "k=v"});
         },
         false, "phone 0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90 is not paired", kPhoneB},
        {"a wrong code",
         [&] {
             const std::string watchOut = others_.file("watch.out"),
                               ready = others_.file("open.ready");
             auto watch =
                 startHopctl({"--ready", ready, "pair", "--open", "--seconds", "600"}, watchOut);
             // The ready file shows that the ceremony is open. A phone started sooner could be
             // turned away because pairing is not open, which is a different refusal from the one
             // tested here.
             EXPECT_TRUE(watch &&
                         testsupport::waitUntil([&] { return std::filesystem::exists(ready); }));
             auto phoneSide = startPhone({"--state", otherState(), "pair", "--id", kPhoneC},
                                         others_.file("phone.out"));
             // The opening command exits with 0 once a phone has come and the code is printed, so
             // its output is complete from here on. The ceremony itself still waits for `pair
             // --accept`.
             EXPECT_TRUE(watch->wait(30s) == 0) << fileText(watchOut);
             const std::string code = codeIn(fileText(watchOut));
             EXPECT_EQ(code.size(), 6u);
             std::string wrong = code;
             // Changes the first digit only, so the code keeps six digits and surely differs:
             // 523816 becomes 623816, and 912345 becomes 012345.
             wrong[0] = code[0] == '9' ? '0' : char(code[0] + 1);
             auto accepted = hopctl({"pair", "--accept", wrong});
             EXPECT_NE(accepted.exitCode, 0);
             EXPECT_NE(accepted.err.find("wrong"), std::string::npos) << accepted.err;
             testsupport::Device::RunResult r;
             // The phone is waited for after the wrong code was given, since its outcome hangs on
             // that answer. If it has not exited within 30 s, the result is -1.
             r.exitCode = phoneSide->wait(30s).value_or(-1);
             r.out = fileText(others_.file("phone.out"));
             EXPECT_EQ(codeIn(r.out), code) << "both ends show the same code";
             return r;
         },
         false, "the pairing code was wrong", kPhoneC},
        {"a stream attached with another key",
         [&] {
             auto link = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath), otherState());
             testsupport::Device::RunResult r;
             // There is no tool run here, so the result is turned into an exit code: 0 if
             // connecting and attaching both worked, 1 if either was refused.
             r.exitCode = link.ok() && (*link)->attachStream(kPhoneA, "some-stream").ok() ? 0 : 1;
             return r;
         },
         false, "is not the one pairing", nullptr},
        {"another paired phone unpairing this one",
         [&] {
             // This phone is properly paired under its own key, so the refusal that follows can
             // only concern whom it tries to unpair.
             auto paired = device_.pairPhone({"--state", otherState(), "--id", kPhoneC});
             EXPECT_EQ(paired.exitCode, 0) << paired.err;
             auto r = phone({"--state", otherState(), "unpair", "--id", kPhoneC, "--to", kPhoneA});
             // Waiting for the log line first means hopd has already decided when the registry is
             // read.
             EXPECT_TRUE(logged("may not unpair"));
             // The phone cannot tell: served means the pairing went.
             r.exitCode = registry().find(kPhoneA) == std::string::npos ? 0 : 1;
             return r;
         },
         false, "may not unpair 6F1C2B1E", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = c.attempt();
        if (c.served) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(log_->waitKind("message"));
        } else {
            EXPECT_NE(r.exitCode, 0) << r.out;
            EXPECT_TRUE(logged(c.logged)) << device_.serviceLog(kHOPServiceLabel);
        }
        if (c.notStored) {
            EXPECT_EQ(registry().find(c.notStored), std::string::npos) << "stored";
        }
        // The paired phone is served still, and keeps its pairing.
        auto again = phone(sendA);
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_NE(registry().find(kPhoneA), std::string::npos);
    }
}

// A second ceremony while one is open, and one nobody came to in its time.
TEST_F(HOPTrustTest, ACeremonyIsOneAtATimeAndEndsWithItsTime) {
    const std::string ready = others_.file("open.ready"), out = others_.file("watch.out");
    // The long time keeps this ceremony open while the second one is tried, and the ready file
    // makes sure it opened first.
    auto first = startHopctl({"--ready", ready, "pair", "--open", "--seconds", "600"}, out);
    ASSERT_TRUE(first && testsupport::waitUntil([&] { return std::filesystem::exists(ready); }));
    auto second = hopctl({"pair", "--open"});
    EXPECT_NE(second.exitCode, 0);
    EXPECT_NE(second.err.find("already open"), std::string::npos) << second.err;
    // Has to end before the next ceremony is opened, or that one would be told "already open" as
    // well.
    first->stop();

    // hopctl blocks until the one second is over, so the phone that follows meets a ceremony that
    // has already ended.
    auto expired = hopctl({"pair", "--open", "--seconds", "1"});
    EXPECT_NE(expired.exitCode, 0);
    EXPECT_NE(expired.err.find("no phone came to pair in time"), std::string::npos) << expired.err;
    auto late = phone({"--state", otherState(), "pair", "--id", kPhoneC, "--seconds", "5"});
    EXPECT_NE(late.exitCode, 0);
    EXPECT_EQ(registry().find(kPhoneC), std::string::npos);

    // A phone came, and nobody confirmed its code in the ceremony's time (300 s, scaled).
    const std::string openAgain = others_.file("again.ready");
    // Waits on a new ready file: the one from the first ceremony may still be there and would end
    // the wait before this ceremony is open.
    auto unconfirmed = startHopctl({"--ready", openAgain, "pair", "--open", "--seconds", "300"}, out);
    ASSERT_TRUE(unconfirmed && testsupport::waitUntil([&] { return std::filesystem::exists(openAgain); }));
    auto waited = phone({"--state", otherState(), "pair", "--id", kPhoneC});
    EXPECT_NE(waited.exitCode, 0);
    EXPECT_NE(waited.err.find("not confirmed in time"), std::string::npos) << waited.err;
    EXPECT_EQ(registry().find(kPhoneC), std::string::npos);
    unconfirmed->stop();
}

// A phone whose key file others can read refuses to use it, and says why.
TEST_F(HOPTrustTest, AKeyFileOthersCanReadIsRefused) {
    auto s = open();
    ASSERT_TRUE(s);
    const std::string key = phone::PhoneLink::defaultStateDirectory() + "/identity.pem";
    // Adds read permission for group and others; the owner's rights stay the same, so the phone
    // could still read its key.
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    auto r = phone({"send", "--id", kPhoneA, "--service", kService, "--message", "k=v"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("mode 0644"), std::string::npos) << r.err;
    // With the mode put back the same command succeeds, which shows that the mode alone caused the
    // refusal.
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    r = phone({"send", "--id", kPhoneA, "--service", kService, "--message", "k=v"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A record whose fingerprint was damaged is kept, but its phone is not served until it pairs
// again.
TEST_F(HOPTrustTest, ARecordWithAGarbledFingerprintIsKeptButNotServed) {
    auto stored = readPropertyListFile(device_.hostPath(kHOPRegistryPath));
    ASSERT_TRUE(stored.ok() && stored->isDictionary());
    Dictionary d = stored->asDictionary();
    Array pairings = d["pairings"].asArray();
    // The edits are made on copies taken out of the list, so each level is put back: the entry
    // into the array through the reference, then the array into the dictionary.
    for (auto& p : pairings) {
        Dictionary entry = p.asDictionary();
        // Still a string, so the record keeps its shape and only the content fails to read as a
        // fingerprint.
        entry["fingerprint"] = std::string("not a fingerprint");
        p = entry;
    }
    d["pairings"] = pairings;
    ASSERT_TRUE(writePropertyListFile(device_.hostPath(kHOPRegistryPath), Value(d),
                                      PropertyListFormat::Binary, 0600));
    // hopd was running while the file was replaced; the restart makes it load the garbled record
    // from disk.
    ASSERT_TRUE(device_.reboot().ok());
    ASSERT_TRUE(waitForHopd());
    auto s = open();
    ASSERT_TRUE(s);
    auto r = phone({"send", "--id", kPhoneA, "--service", kService, "--message", "k=v"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(logged("has no valid certificate fingerprint"))
        << device_.serviceLog(kHOPServiceLabel);
    EXPECT_NE(registry().find(kPhoneA), std::string::npos) << "the record was lost";
    // Pairing again under the same id gives the record a usable fingerprint, and the same send
    // then succeeds.
    pair(kPhoneA);
    r = phone({"send", "--id", kPhoneA, "--service", kService, "--message", "k=v"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Every byte between the phone and hopd, copied as it passes through a tap in between.
class LinkTap {
public:
    // The socket is already listening when the constructor returns, so a client may connect at
    // once. The thread starts last, in the body, when the members it uses have been initialised.
    LinkTap(std::string path, std::string target)
        : path_(std::move(path)), target_(std::move(target)) {
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
        ::bind(listening_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listening_, 4);
        thread_ = std::thread([this] { run(); });
    }
    // The order matters: the flag stops the relay loop, the shutdown wakes a thread still blocked
    // in accept, and the descriptor is closed only after the join, when the thread can no longer
    // use it.
    ~LinkTap() {
        stop_ = true;
        ::shutdown(listening_, SHUT_RDWR);
        thread_.join();
        ::close(listening_);
    }
    std::string captured() {
        // Returns a copy under the lock, because the relay thread may be appending at the same
        // moment.
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    void run() {
        // One connection is accepted per tap; when either side ends it, the thread is done.
        int phone = ::accept(listening_, nullptr, nullptr);
        if (phone < 0)
            return;
        auto hopd = platform::tube::UnixSocket::connect(target_);
        if (!hopd.ok())
            return;
        int ends[2] = {phone, hopd->get()};
        char buffer[65536];
        while (!stop_) {
            pollfd p[2] = {{ends[0], POLLIN, 0}, {ends[1], POLLIN, 0}};
            // The 100 ms limit bounds how long an idle link takes to notice stop_.
            if (::poll(p, 2, 100) <= 0)
                continue;
            // One loop serves both directions: what is read from ends[0], the phone, goes to
            // ends[1], hopd, and the other way round.
            for (int i = 0; i < 2; ++i) {
                // A hang-up counts as readable, so that the read below drains what is left and
                // then returns 0, which ends the relay.
                if (!(p[i].revents & (POLLIN | POLLHUP)))
                    continue;
                ssize_t n = ::read(ends[i], buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(phone);
                    return;
                }
                ::send(ends[1 - i], buffer, size_t(n), MSG_NOSIGNAL);
                std::lock_guard lock(mutex_);
                bytes_.append(buffer, size_t(n));
            }
        }
        ::close(phone);
    }

    std::string path_, target_;
    int listening_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::string bytes_;
};

TEST_F(HOPTrustTest, ACaptureOfTheLinkHoldsNoPlaintext) {
    auto s = open();
    ASSERT_TRUE(s);
    const std::string fromPhone = "what-the-phone-said-in-confidence";
    const std::string fromWatch = "what-the-watch-answered-in-confidence";
    // Declared before the link, so it is destroyed after it and outlives the connection it
    // carries.
    LinkTap tap(others_.file("tap"), DevicePath(kHOPLinkSocketPath));
    auto link = phone::PhoneLink::connectAt(others_.file("tap"));
    ASSERT_TRUE(link.ok());
    ASSERT_TRUE((*link)->hello(kPhoneA, "Phone").ok());
    ASSERT_TRUE((*link)->awaitPaired().ok());
    auto sent = (*link)->sendMessage(kService, Dictionary{{"secret", fromPhone}});
    ASSERT_TRUE(sent.ok());
    ASSERT_TRUE((*link)->ackFor(*sent));
    auto heard = log_->waitKind("message");
    ASSERT_TRUE(heard);
    // Both payloads are checked where they arrive, so the search below is for text that really
    // crossed the link.
    EXPECT_EQ(heard->payload.asDictionary().at("secret"), Value(fromPhone));
    std::string id;
    Error error;
    ASSERT_TRUE(s->sendMessage(Dictionary{{"secret", fromWatch}}, {HOPDefaultPairedDevice}, 100, {},
                               &id, &error));
    auto got = (*link)->nextSend();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->payload.asDictionary().at("secret"), Value(fromWatch));

    const std::string bytes = tap.captured();
    // An empty capture would pass every search below; this shows that the traffic did go through
    // the tap.
    EXPECT_GT(bytes.size(), 1000u);
    for (const std::string& plain : {fromPhone, fromWatch, std::string(kService)})
        EXPECT_EQ(bytes.find(plain), std::string::npos) << plain << " crossed in the clear";
}

} // namespace
} // namespace hoptest
