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
// by its executable and start time.
TEST(ExecWatchTest, AProcessThatAsksNothingForAWhileStillSeesNoExecOfItsOwn) {
    ExecWatch* watch = ExecWatch::shared();
    if (!watch)
        GTEST_SKIP() << "the process-events connector needs CAP_NET_ADMIN";
    const ExecWatch::Generation before = watch->generation(::getpid());
    for (int i = 0; i < 5000; ++i)
        std::thread([] {}).join();
    const ExecWatch::Generation after = watch->generation(::getpid());
    EXPECT_EQ(after.overflows, before.overflows) << "the kernel dropped events";
    EXPECT_EQ(after.events, before.events);
}

} // namespace
