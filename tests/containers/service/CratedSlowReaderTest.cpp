// Clients of the running crated that send commands and never read the answers: each costs
// crated only its own connection (the daemon stops reading from it and closes it in the
// end), everyone else is served meanwhile, and the memory comes back once they go.
#include "containers/service/QRVCommandDispatcher.h"
#include "platform/tube/WireFormat.h"
#include "tests/containers/front/CratedProcessFixture.h"
#include "tests/platform/tube/RawTubePeer.h"
#include "tests/support/ProcessProbe.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace cratedtest {
namespace {

using namespace std::chrono_literals;
using platform::Dictionary;
using platform::Value;
using tubetest::RawTubePeer;
namespace wire = platform::tube::wire;

// A closed row: an unsigned caller gets 55 from the gate.
wire::EncodedFrame closedCommand(uint64_t id) {
    return *wire::encodeFrame({wire::Kind::Message, wire::kExpectsReply, 0, id, 0},
                              Value(Dictionary{{"Command", Value(uint64_t(1))},
                                               {"ContainerClass", Value(uint64_t(2))},
                                               {"UserID", Value(uint64_t(1))}}));
}

class CratedSlowReaderTest : public CratedProcessFixture {
protected:
    // Another caller is answered, each of ten times, while the attackers still hold. A stalled
    // crated would never answer; how fast it answers depends on the machine's load.
    static void expectServed() {
        auto other = RawTubePeer::connect(crated::kQRVServiceName);
        ASSERT_NE(other, nullptr);
        for (uint64_t id = 1; id <= 10; ++id) {
            auto reply = other->ask(closedCommand(id), id, 15s);
            ASSERT_TRUE(reply.has_value()) << "request " << id << " unanswered";
            const Value* error = reply->body.find("ReplyError");
            EXPECT_TRUE(error && error->isUInt() && error->asUInt() == 55u)
                << reply->body.description();
        }
    }

    // Writes commands until crated takes no more for a while; the count written.
    static size_t floodUntilHeld(RawTubePeer& attacker, size_t limit) {
        const wire::EncodedFrame request = closedCommand(1);
        size_t written = 0;
        int refusals = 0;
        while (refusals < 20 && written < limit) {
            size_t n = attacker.flood(request.bytes, limit - written);
            written += n;
            refusals = n == 0 ? refusals + 1 : 0;
            std::this_thread::sleep_for(2ms);
        }
        return written;
    }

    // crated runs on demand: the first caller starts it. (The listening socket is svcmgr's, so
    // the kernel names svcmgr as the peer.)
    pid_t cratedPid() {
        auto probe = RawTubePeer::connect(crated::kQRVServiceName);
        if (!probe)
            return 0;
        auto reply = probe->ask(closedCommand(1), 1, 10s);
        return reply ? device.servicePid(crated::kQRVServiceLabel) : 0;
    }
};

// More connections than crated has pool threads, each with its requests unread.
TEST_F(CratedSlowReaderTest, ManyClientsThatNeverReadStallNobodyElse) {
    constexpr int kAttackers = 600;
    pid_t pid = cratedPid();
    ASSERT_GT(pid, 0);
    long threadsBefore = testsupport::statusField(pid, "Threads");
    std::vector<std::unique_ptr<RawTubePeer>> attackers;
    size_t written = 0;
    for (int i = 0; i < kAttackers; ++i) {
        attackers.push_back(RawTubePeer::connect(crated::kQRVServiceName));
        ASSERT_NE(attackers.back(), nullptr) << i;
        attackers.back()->setBuffers(256 * 1024, 4096);
        written += attackers.back()->flood(closedCommand(1).bytes, 2000);
    }
    expectServed();
    long threadsHeld = testsupport::statusField(pid, "Threads");
    attackers.clear();
    expectServed();
    std::printf("[ crated ] %d clients that never read, %zu commands written; threads %ld before, "
                "%ld while they hold, %ld after\n",
                kAttackers, written, threadsBefore, threadsHeld,
                testsupport::statusField(pid, "Threads"));
    EXPECT_EQ(device.servicePid(crated::kQRVServiceLabel), pid) << "the same crated throughout";
}

TEST_F(CratedSlowReaderTest, MemoryComesBackOnceAFloodingClientLeaves) {
    pid_t pid = cratedPid();
    ASSERT_GT(pid, 0);
    auto flood = [&] {
        auto attacker = RawTubePeer::connect(crated::kQRVServiceName);
        EXPECT_NE(attacker, nullptr);
        if (!attacker)
            return size_t(0);
        attacker->setBuffers(8 << 20, 4096);
        size_t written = floodUntilHeld(*attacker, 1'000'000);
        expectServed();
        return written;
    };
    flood(); // what serving at all costs: threads, caches
    long before = testsupport::statusField(pid, "VmRSS");
    size_t written = flood();
    expectServed();
    long after = testsupport::statusField(pid, "VmRSS");
    std::printf("[ crated memory ] %zu queued commands: VmRSS %ld kB before, %ld kB after\n",
                written, before, after);
    EXPECT_LT(written, 1'000'000u) << "crated stopped reading from it";
    if (testsupport::kResidentMemoryIsMeaningful) {
        EXPECT_LT(after - before, 4 * 1024) << "kB";
    }
}

} // namespace
} // namespace cratedtest
