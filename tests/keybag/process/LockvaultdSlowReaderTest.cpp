// Clients of the running lockvaultd that send requests and never read the answers: the daemon
// stops reading from them, closes them in the end, and serves everyone else meanwhile; what
// they made it hold is given back when they go.
#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "platform/tube/WireFormat.h"
#include "tests/keybag/support/LockvaultdProcessFixture.h"
#include "tests/platform/tube/RawTubePeer.h"
#include "tests/support/ProcessProbe.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace lockvaultd {
namespace {

using namespace std::chrono_literals;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using platform::tube::wire::EncodedFrame;
using platform::tube::wire::Kind;
using tubetest::RawTubePeer;
namespace wire = platform::tube::wire;

EncodedFrame userLookup(uint64_t id) {
    return *wire::encodeFrame({Kind::Message, wire::kExpectsReply, 0, id, 0},
                              Value(Dictionary{{"reqtype", "uid"}, {"query", int64_t(0)}}));
}

// Refused to a caller without the device entitlement, on the passcode queue.
EncodedFrame gatedCall(uint64_t id) {
    return *wire::encodeFrame(
        {Kind::Invoke, wire::kExpectsReply, 0, id, 0},
        Value(Dictionary{{"selector", "getPasscodeBlobWithReply:"}, {"arguments", Array{}}}));
}

struct Attack {
    const char* name;
    const char* service;
    EncodedFrame (*request)(uint64_t id);
};
constexpr Attack kAttacks[] = {
    {"user look-ups", kLVUserLookupServiceName, userLookup},
    {"keybag service without the entitlement", kLVTUBEServiceName, gatedCall},
};

class LockvaultdSlowReaderTest : public testing::LockvaultdProcessFixture {
protected:
    // Writes requests until the daemon takes no more for a while; the count written.
    static size_t floodUntilHeld(RawTubePeer& attacker, const Attack& attack) {
        const wire::EncodedFrame request = attack.request(1);
        size_t written = 0;
        int refusals = 0;
        while (refusals < 20 && written < 1'000'000) {
            size_t n = attacker.flood(request.bytes, 1'000'000 - written);
            written += n;
            refusals = n == 0 ? refusals + 1 : 0;
            std::this_thread::sleep_for(5ms);
        }
        return written;
    }

    // Another client's request is answered, each of ten times, while the attacker holds. The
    // bound is loose: a stalled daemon never answers, a loaded machine answers late.
    static void expectServed(const Attack& attack) {
        auto other = RawTubePeer::connect(attack.service);
        ASSERT_NE(other, nullptr);
        for (uint64_t id = 1; id <= 10; ++id) {
            auto reply = other->ask(attack.request(id), id, 5s);
            ASSERT_TRUE(reply.has_value()) << "request " << id << " unanswered within 5 s";
        }
    }

    static pid_t daemonPid(const Attack& attack) {
        auto probe = RawTubePeer::connect(attack.service);
        return probe ? probe->peerPid() : 0;
    }
};

TEST_F(LockvaultdSlowReaderTest, ClientsThatNeverReadStallNobodyElse) {
    for (const Attack& attack : kAttacks) {
        SCOPED_TRACE(attack.name);
        pid_t pid = daemonPid(attack);
        ASSERT_GT(pid, 0);
        long threadsBefore = testsupport::statusField(pid, "Threads");
        std::vector<std::unique_ptr<RawTubePeer>> attackers;
        size_t written = 0;
        for (int i = 0; i < 8; ++i) {
            attackers.push_back(RawTubePeer::connect(attack.service));
            ASSERT_NE(attackers.back(), nullptr);
            attackers.back()->setBuffers(1 << 20, 4096);
            written += floodUntilHeld(*attackers.back(), attack);
        }
        expectServed(attack);
        long threadsHeld = testsupport::statusField(pid, "Threads");
        EXPECT_LT(written, 1'000'000u) << "the daemon stopped reading from them";
        // The time-out closes them (30 s, scaled down here).
        for (auto& attacker : attackers)
            EXPECT_TRUE(attacker->closedByPeer());
        attackers.clear();
        expectServed(attack);
        std::printf("[ %s ] %zu requests written by 8 clients that never read; lockvaultd threads "
                    "%ld before, %ld while they hold, %ld after\n",
                    attack.name, written, threadsBefore, threadsHeld,
                    testsupport::statusField(pid, "Threads"));
    }
    EXPECT_TRUE(device_.daemonRunning());
}

TEST_F(LockvaultdSlowReaderTest, MemoryComesBackOnceAFloodingClientLeaves) {
    const Attack& attack = kAttacks[0];
    pid_t pid = daemonPid(attack);
    ASSERT_GT(pid, 0);
    auto flood = [&] {
        auto attacker = RawTubePeer::connect(attack.service);
        EXPECT_NE(attacker, nullptr);
        if (!attacker)
            return size_t(0);
        attacker->setBuffers(8 << 20, 4096);
        size_t written = floodUntilHeld(*attacker, attack);
        expectServed(attack);
        return written;
    };
    flood(); // what serving at all costs: threads, caches
    long before = testsupport::statusField(pid, "VmRSS");
    size_t written = flood();
    // Gone once a later request has been answered.
    expectServed(attack);
    long after = testsupport::statusField(pid, "VmRSS");
    std::printf("[ memory ] %zu queued look-ups: lockvaultd VmRSS %ld kB before, %ld kB after\n",
                written, before, after);
    if (testsupport::kResidentMemoryIsMeaningful) {
        EXPECT_LT(after - before, 4 * 1024) << "kB";
    }
}

} // namespace
} // namespace lockvaultd
