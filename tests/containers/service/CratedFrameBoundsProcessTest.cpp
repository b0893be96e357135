// One unprivileged client sends crated large frames on several connections at once, or starts
// large frames and stops: others are served meanwhile, and crated's memory comes back.
#include "containers/service/QRVCommandDispatcher.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/tube/Connection.h"
#include "platform/tube/FrameStallTimer.h"
#include "platform/tube/PartialFrameBudget.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/WireFormat.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace cratedtest {
namespace {

using namespace std::chrono_literals;
namespace tube = platform::tube;

constexpr long kFewMbKb = 4 * 1024;
// Stall time-outs of half a second.
constexpr double kTimeScale = 0.05;

using testsupport::statusField;

// The largest VmRSS seen while it runs.
class PeakSampler {
public:
    explicit PeakSampler(pid_t pid)
        : thread_([this, pid] {
              while (!done_) {
                  peak_ = std::max(peak_.load(), statusField(pid, "VmRSS"));
                  std::this_thread::sleep_for(2ms);
              }
          }) {}
    long stop() {
        done_ = true;
        thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

class CratedFrameBoundsTest : public CratedProcessFixture {
protected:
    CratedFrameBoundsTest() : CratedProcessFixture({.timeScale = kTimeScale}) {}

    void SetUp() override {
        ASSERT_TRUE(device.letOtherUsersThrough());
        CratedProcessFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The other client, this process: its first request makes crated verify this (large)
        // test program once, before anything is measured.
        other = tube::Connection::create(crated::kQRVServiceName,
                                         platform::dispatch::Queue::serial("test.other"));
        other->setEventHandler([](const tube::Event&) {});
        other->resume();
        ASSERT_TRUE(otherIsServed());
        pid = device.servicePid(crated::kQRVServiceLabel);
        ASSERT_GT(pid, 0);
        // Crated verifies the attacker's program once too.
        attack("data", 1, 1000)->stop(1s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return rssSettled(); }));
        before = statusField(pid, "VmRSS");
    }
    void TearDown() override {
        if (other)
            other->cancel();
    }

    bool otherIsServed() {
        auto replied = std::make_shared<std::promise<bool>>();
        other->sendWithReply(
            {{"Command", platform::Value(uint64_t(31))}},
            platform::dispatch::Queue::serial("test.reply"),
            [replied](const tube::Event& e) { replied->set_value(e.isMessage()); });
        auto reply = replied->get_future();
        // A stalled crated never answers; how fast it answers under load is not the question.
        return reply.wait_for(30s) == std::future_status::ready && reply.get();
    }

    // Two readings a little apart agree within a few hundred kB.
    bool rssSettled() {
        long a = statusField(pid, "VmRSS");
        std::this_thread::sleep_for(50ms);
        return std::labs(statusField(pid, "VmRSS") - a) < 256;
    }

    // The attacker, once it has written what it could on every connection.
    std::unique_ptr<testsupport::Process> attack(const char* mode, int connections, size_t bytes,
                                                 std::vector<std::string> more = {}) {
        const std::string out = scratch.file("attacker-" + std::to_string(++attacks) + ".out");
        lastAttackerOut = out;
        std::vector<std::string> argv{clientProgram("crated_frame_attacker"),
                                      device.hostPath(tube::ServiceSocket::kDirectoryDevicePath) +
                                          "/" + crated::kQRVServiceName,
                                      mode, std::to_string(connections), std::to_string(bytes)};
        argv.insert(argv.end(), more.begin(), more.end());
        // On real time, whatever the daemon's scale.
        auto p = testsupport::Process::start({argv, testsupport::environmentWith({}), out, {}});
        EXPECT_TRUE(p.ok());
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                auto text = platform::readFile(out);
                return text && text->find("sent") != std::string::npos;
            },
            30s))
            << "the attacker did not finish sending: " << platform::readFile(out)->c_str();
        return p.ok() ? std::move(*p) : nullptr;
    }

    bool backToBefore() {
        if (!testsupport::kResidentMemoryIsMeaningful)
            return true;
        return testsupport::waitUntil(
            [&] { return rssSettled() && statusField(pid, "VmRSS") <= before + kFewMbKb; });
    }

    // A whole request of about `bytes`, sent by the other client and answered.
    bool otherSendsLarge(size_t bytes) {
        auto replied = std::make_shared<std::promise<bool>>();
        other->sendWithReply(
            {{"Command", platform::Value(uint64_t(31))},
             {"x", platform::Value(platform::Data(bytes, 0x42))}},
            platform::dispatch::Queue::serial("test.reply"),
            [replied](const tube::Event& e) { replied->set_value(e.isMessage()); });
        auto reply = replied->get_future();
        return reply.wait_for(30s) == std::future_status::ready && reply.get();
    }
    size_t attackerLines(const std::string& word) {
        auto text = platform::readFile(lastAttackerOut);
        size_t n = 0;
        for (size_t at = 0; text && (at = text->find(word, at)) != std::string::npos; ++at)
            ++n;
        return n;
    }

    testsupport::TempDir scratch{"frame-attacks"};
    std::string lastAttackerOut;
    std::shared_ptr<tube::Connection> other;
    pid_t pid = 0;
    long before = 0;
    int attacks = 0;
};

// Four 12 MB frames at once: whole data, and as many small entries as the decoded bound lets
// through; a frame of small entries past that bound is refused before it is decoded.
TEST_F(CratedFrameBoundsTest, LargeFramesAtOnce) {
    constexpr int kConnections = 4;
    const size_t allowedEntries = tube::wire::kMaxDecodedBytes / 80 * 12;
    struct Case {
        const char* name;
        const char* mode;
        size_t bytes;
    } cases[] = {
        {"data", "data", 12'000'000},
        {"entries within the decoded bound", "entries", allowedEntries},
        {"entries past the decoded bound", "entries", 12'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeakSampler sampler(pid);
        auto attacker = attack(c.mode, kConnections, c.bytes);
        ASSERT_TRUE(attacker);
        EXPECT_TRUE(otherIsServed());
        attacker->stop(1s);
        EXPECT_TRUE(backToBefore()) << statusField(pid, "VmRSS") << " kB, before " << before;
        const long peak = sampler.stop();
        ::testing::Test::RecordProperty(std::string("peakKb.") + c.mode + "." +
                                            std::to_string(c.bytes),
                                        std::to_string(peak - before));
        // Each connection holds at most its frame and what it decodes to.
        if (testsupport::kResidentMemoryIsMeaningful) {
            EXPECT_LT(peak - before,
                      long(kConnections * (c.bytes + tube::wire::kMaxDecodedBytes) / 1024) +
                          16 * 1024);
        }
    }
    EXPECT_NE(device.serviceLog(crated::kQRVServiceLabel).find("values taking more than"),
              std::string::npos);
}

// Eight unfinished 15 MiB frames: those past the process's budget are closed at once, the
// rest once they have stalled for the time-out, while the attacker still holds its sockets.
TEST_F(CratedFrameBoundsTest, HeldUnfinishedFrames) {
#ifdef VELBIN_TEST_UNDER_TSAN
    // Which frames the budget or the stall closes depends on how fast crated takes them in;
    // ThreadSanitizer slows it past what the split of four and four assumes.
    GTEST_SKIP() << "a timing- and memory-bound attack: the plain build runs it";
#endif
    PeakSampler sampler(pid);
    auto attacker = attack("partial", 8, 15u << 20);
    ASSERT_TRUE(attacker);
    EXPECT_TRUE(otherIsServed());
    EXPECT_TRUE(backToBefore()) << statusField(pid, "VmRSS") << " kB, before " << before;
    EXPECT_TRUE(attacker->running()) << "the time-out, not the attacker leaving, let them go";
    const long peak = sampler.stop();
    ::testing::Test::RecordProperty("peakKb.partial", std::to_string(peak - before));
    if (testsupport::kResidentMemoryIsMeaningful) {
        EXPECT_LT(peak - before,
                  long(tube::PartialFrameBudget::kMaxPartialFrameBytes / 1024) + 32 * 1024);
    }
    auto logged = [&](const char* text) {
        return testsupport::waitUntil([&] {
            return device.serviceLog(crated::kQRVServiceLabel).find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(logged("budget"));
    EXPECT_TRUE(logged("stopped arriving"));
    attacker->stop(1s);
    EXPECT_TRUE(otherIsServed());
}

// Four connections each hold all but the last 4 KiB of a 16 MiB frame and feed it a byte
// every 2 s (of the platform clock): they are cut, those past the user's share at once and
// the rest for coming too slowly, and meanwhile another client's large frame gets through.
TEST_F(CratedFrameBoundsTest, TricklingFramesAreCutAndOthersLargeFramesGetThrough) {
    constexpr int kConnections = 4;
    const size_t bytes = tube::wire::kMaxPayloadBytes - 4096;
    const auto interval = std::chrono::milliseconds(std::lround(2000 * kTimeScale));
    auto attacker = attack("trickle", kConnections, bytes, {std::to_string(interval.count())});
    ASSERT_TRUE(attacker);
    EXPECT_TRUE(otherSendsLarge(12'000'000)) << "while they trickle";
    EXPECT_TRUE(testsupport::waitUntil([&] { return attackerLines("cut") == kConnections; }, 60s))
        << attackerLines("cut") << " cut";
    EXPECT_TRUE(attacker->running()) << "the daemon cut them, not the attacker leaving";
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return device.serviceLog(crated::kQRVServiceLabel).find("came too slowly") !=
               std::string::npos;
    }));
    EXPECT_TRUE(otherSendsLarge(12'000'000)) << "once they are gone";
    attacker->stop(1s);
}

} // namespace
} // namespace cratedtest
