// The process-events view servers judge their peers' frames by, kept up to date while this
// process does nothing with it.
#include "platform/tube/ExecWatch.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::tube::ExecWatch;

// Each thread is a fork and an exit event for the kernel: many times what its queue for this
// process holds. Unread, the queue would overflow, and each peer would then have to be judged
// by its executable and start time. The events are the whole machine's, so on a busy machine
// a starved reader may still fall behind once; without a reader every round overflows.
TEST(ExecWatchTest, AProcessThatAsksNothingForAWhileStillSeesNoExecOfItsOwn) {
    ExecWatch* watch = ExecWatch::shared();
    if (!watch)
        GTEST_SKIP() << "the process-events connector needs CAP_NET_ADMIN";
    bool kept = false;
    for (int round = 0; round < 3 && !kept; ++round) {
        const ExecWatch::Generation before = watch->generation(::getpid());
        for (int i = 0; i < 5000; ++i)
            std::thread([] {}).join();
        const ExecWatch::Generation after = watch->generation(::getpid());
        EXPECT_EQ(after.events, before.events);
        kept = after.overflows == before.overflows;
    }
    EXPECT_TRUE(kept) << "the kernel dropped events in every round";
}

} // namespace
