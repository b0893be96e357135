/*
 * Checks what lookups and waits do while a service is unpublished: a lookup returns 0, and a wait
 * ends when its timeout has passed on the clock or when the service appears. The fixture starts
 * the kernel and then withdraws the key store, so each test begins without it. The two waiting
 * tests block a second thread in the wait while the test thread advances a manual clock or
 * publishes the service.
 */
#include "platform/dispatch/ManualClock.h"
#include "platform/simkernel/SimKernelControl.h"
#include "tests/platform/simkernel/SimKernelTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace sk = platform::simkernel;
using namespace std::chrono_literals;
using platform::Clock;
using simkerneltest::SimKernelTest;

namespace {

// The key store not yet published at boot: the client's open waits for it, at most 30 s.
class ServiceWaitTest : public SimKernelTest {
protected:
    // The base SetUp has to run first, because it starts the kernel that the withdrawal is sent
    // to.
    void SetUp() override {
        SimKernelTest::SetUp();
        ASSERT_TRUE(sk::setServicePublished(kKeyStoreClassName, false).ok());
    }
};

TEST_F(ServiceWaitTest, UnpublishedServiceCannotBeFoundOrOpened) {
    EXPECT_EQ(DKRegistryEntryFromPath(0, kKeyStoreRegistryPath), 0u);
    EXPECT_EQ(DKServiceGetMatchingService(0, kKeyStoreClassName), 0u);
    EXPECT_NE(DKServiceGetMatchingService(0, kEffaceableStorageClassName), 0u);
}

TEST_F(ServiceWaitTest, WaitEndsAfterThirtySecondsOfClockTime) {
    auto clock = Clock::installManual();
    auto start = Clock::now();
    std::atomic<bool> done{false};
    // Starts nonzero, so the 0 checked at the end must have come from the wait.
    DKObject found = 1;
    Clock::TimePoint end;
    std::thread waiter([&] {
        found = DKServiceWaitForMatchingService(kKeyStoreClassName, 30s);
        end = Clock::now();
        done = true;
    });
    // The waiter may start late, so the clock moves in steps until it reports back: each pass adds
    // 1 s of clock time for 2 ms of real sleep. The cap of 5000 passes bounds the loop if the wait
    // never ends.
    for (int i = 0; i < 5000 && !done; ++i) {
        clock->advance(1s);
        std::this_thread::sleep_for(2ms);
    }
    // found and end are plain variables written by the waiter, so they may be read only after the
    // join.
    waiter.join();
    EXPECT_EQ(found, 0u);
    EXPECT_GE(end - start, 30s);
}

TEST_F(ServiceWaitTest, WaitEndsWhenTheServiceIsPublished) {
    // Nothing in this test advances the manual clock, so the 30 s can't run out on it and only
    // publication ends the wait.
    auto clock = Clock::installManual();
    std::atomic<DKObject> found{0};
    std::thread waiter([&] { found = DKServiceWaitForMatchingService(kKeyStoreClassName, 30s); });
    // Gives the waiter time to block first. If it is slower than this, it finds the service
    // already published and the checks still hold.
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(sk::setServicePublished(kKeyStoreClassName, true).ok());
    waiter.join();
    EXPECT_NE(found.load(), 0u);
    DKConnect connect = 0;
    EXPECT_EQ(DKServiceOpen(found, 0, &connect), 0u);
    DKServiceClose(connect);
}

} // namespace
