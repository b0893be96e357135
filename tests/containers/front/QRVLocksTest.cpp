#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "containers/front/QRVLocks.h"
#include "tests/containers/QRVLogCapture.h"
#include "tests/support/WaitUntil.h"

namespace crated {
namespace {

using platform::Array;
using platform::Value;
using namespace std::chrono_literals;

// Polls a condition another thread is about to make true; the table has no wait hooks.
template <class F> bool eventually(F condition) {
    return testsupport::waitUntil(condition, 4s, 1ms);
}

bool finishes(std::future<void>& f) {
    return f.wait_for(60s) == std::future_status::ready;
}

// A thread that is still blocked stays blocked, so it counts as not done; checked over a short
// window only to show that it did not get through.
bool stillWaiting(std::future<void>& f) {
    return f.wait_for(50ms) == std::future_status::timeout;
}

class QRVLocksTest : public ::testing::Test {
protected:
    void TearDown() override {
        QRVLockTableState state = QRVLocksCopyState();
        EXPECT_EQ(state.recordCount, 0u);
        EXPECT_EQ(state.identifierReaderCount, 0);
        EXPECT_EQ(state.identifierWriterCount, 0);
        EXPECT_EQ(state.allReaderWriterState, 0);
    }
};

TEST_F(QRVLocksTest, ArrayLocksInAscendingOrderOnceAndUnlocksDescending) {
    cratedtest::QRVLogCapture log(kQRVLogLevelDebug);
    ASSERT_TRUE(log.ready());
    Value identifiers(Array{Value("b"), Value("a"), Value("b")});
    _lock_identifier(identifiers, true);
    EXPECT_EQ(QRVLocksLockStateForIdentifier("a"), -1);
    EXPECT_EQ(QRVLocksLockStateForIdentifier("b"), -1);
    EXPECT_EQ(QRVLocksCopyState().identifierWriterCount, 2);
    unlock_identifier(identifiers);

    std::string text = log.text();
    size_t lockA = text.find("Waiting to lock a for writing");
    size_t lockB = text.find("Waiting to lock b for writing");
    size_t unlockB = text.find("Unlocked identifier b");
    size_t unlockA = text.find("Unlocked identifier a");
    ASSERT_NE(lockA, std::string::npos) << text;
    EXPECT_LT(lockA, lockB);
    EXPECT_EQ(text.find("Waiting to lock b", lockB + 1), std::string::npos); // b once
    EXPECT_LT(lockB, unlockB);
    EXPECT_LT(unlockB, unlockA);
    EXPECT_NE(text.find("Destroying lock for identifier a"), std::string::npos);
}

TEST_F(QRVLocksTest, RecordIsGoneAfterTheLastUnlockAndMadeAfreshLater) {
    _lock_identifier(std::string("com.x"), false);
    _lock_identifier(std::string("com.x"), false);
    EXPECT_EQ(QRVLocksLockStateForIdentifier("com.x"), 2);
    unlock_identifier(std::string("com.x"));
    EXPECT_EQ(QRVLocksLockStateForIdentifier("com.x"), 1);
    unlock_identifier(std::string("com.x"));
    EXPECT_EQ(QRVLocksLockStateForIdentifier("com.x"), std::nullopt);
    _lock_identifier(std::string("com.x"), true);
    EXPECT_EQ(QRVLocksLockStateForIdentifier("com.x"), -1);
    EXPECT_EQ(QRVLocksCopyState().recordCount, 1u);
    unlock_identifier(std::string("com.x"));
}

TEST_F(QRVLocksTest, OpposedArraysNeverDeadlock) {
    const std::vector<std::string> forward{"a", "b"};
    const std::vector<std::string> backward{"b", "a"};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto hammer = [&](const std::vector<std::string>& identifiers) {
        for (int i = 0; i < 2000; ++i) {
            _lock_identifier(Value(Array(identifiers.begin(), identifiers.end())), true);
            overlapped = overlapped || inside.fetch_add(1) != 0;
            inside.fetch_sub(1);
            unlock_identifier(identifiers);
        }
    };
    auto one = std::async(std::launch::async, hammer, forward);
    auto two = std::async(std::launch::async, hammer, backward);
    ASSERT_TRUE(finishes(one) && finishes(two)) << "deadlock";
    EXPECT_FALSE(overlapped); // write locks on the same identifiers exclude each other
}

TEST_F(QRVLocksTest, WriterWaitsForBothReaders) {
    _lock_identifier(std::string("id"), false);
    _lock_identifier(std::string("id"), false);
    EXPECT_EQ(QRVLocksLockStateForIdentifier("id"), 2);
    std::atomic<bool> written{false};
    auto writer = std::async(std::launch::async, [&] {
        _lock_identifier(std::string("id"), true);
        written = true;
        unlock_identifier(std::string("id"));
    });
    ASSERT_TRUE(eventually([] { return QRVLocksCopyState().identifierWriterCount == 1; }));
    EXPECT_TRUE(stillWaiting(writer));
    unlock_identifier(std::string("id"));
    EXPECT_TRUE(stillWaiting(writer));
    EXPECT_FALSE(written);
    unlock_identifier(std::string("id"));
    ASSERT_TRUE(finishes(writer));
    EXPECT_TRUE(written);
}

TEST_F(QRVLocksTest, SharedAllLockAdmitsReadersButNotWriters) {
    _lock_all_identifiers(false);
    _lock_identifier(std::string("r"), false); // readers coexist with the shared lock
    unlock_identifier(std::string("r"));
    auto writer = std::async(std::launch::async, [] {
        _lock_identifier(std::string("w"), true);
        unlock_identifier(std::string("w"));
    });
    EXPECT_TRUE(stillWaiting(writer));
    unlock_all_identifiers();
    ASSERT_TRUE(finishes(writer));
}

TEST_F(QRVLocksTest, ExclusiveAllLockWaitsForIdentifierHoldersAndOtherAllHolders) {
    struct Case {
        const char* name;
        std::function<void()> hold;
        std::function<void()> release;
    } cases[] = {
        {"identifier reader", [] { _lock_identifier(std::string("x"), false); },
         [] { unlock_identifier(std::string("x")); }},
        {"identifier writer", [] { _lock_identifier(std::string("x"), true); },
         [] { unlock_identifier(std::string("x")); }},
        {"shared all", [] { _lock_all_identifiers(false); }, [] { unlock_all_identifiers(); }},
        {"exclusive all", [] { _lock_all_identifiers(true); }, [] { unlock_all_identifiers(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hold();
        auto exclusive = std::async(std::launch::async, [] {
            _lock_all_identifiers(true);
            EXPECT_EQ(QRVLocksCopyState().allReaderWriterState, -1);
            unlock_all_identifiers();
        });
        EXPECT_TRUE(stillWaiting(exclusive));
        c.release();
        ASSERT_TRUE(finishes(exclusive));
    }
}

TEST_F(QRVLocksTest, ExclusiveAllLockKeepsIdentifierLocksOut) {
    _lock_all_identifiers(true);
    auto reader = std::async(std::launch::async, [] {
        _lock_identifier(std::string("r"), false);
        unlock_identifier(std::string("r"));
    });
    auto shared = std::async(std::launch::async, [] {
        _lock_all_identifiers(false);
        unlock_all_identifiers();
    });
    EXPECT_TRUE(stillWaiting(reader));
    EXPECT_TRUE(stillWaiting(shared));
    unlock_all_identifiers();
    ASSERT_TRUE(finishes(reader) && finishes(shared));
}

TEST_F(QRVLocksTest, UnlockOnAnotherThreadThanTheLock) {
    _lock_identifier(std::string("moved"), true);
    std::thread([] { unlock_identifier(std::string("moved")); }).join();
    EXPECT_EQ(QRVLocksLockStateForIdentifier("moved"), std::nullopt);
}

using QRVLocksDeathTest = QRVLocksTest;

TEST_F(QRVLocksDeathTest, MisuseEndsTheDaemon) {
    EXPECT_DEATH(unlock_identifier(std::string("never-locked")), "Lock invariant broken");
    EXPECT_DEATH(unlock_all_identifiers(), "Lock invariant broken: locks.allReaderWriterState > 0");
    EXPECT_DEATH(_lock_identifier(Value(7), true), "Unknown parameter type!");
    EXPECT_DEATH(_lock_identifier(Value(Array{Value("a"), Value(1)}), true),
                 "Unknown parameter type!");
}

} // namespace
} // namespace crated
