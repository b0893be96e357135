// Frames read ahead of the delegate stay within their byte budget, yet never stall alone.
#include "appinstall/FRYFrameReadAhead.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using appinstall::FRYFrameReadAhead;

TEST(FRYFrameReadAhead, AFrameOverTheBudgetGoesWhenNothingWaits) {
    FRYFrameReadAhead readAhead(4);
    readAhead.admit(9);
    readAhead.handled(9);
    readAhead.admit(4);
    readAhead.handled(4);
    readAhead.drain();
}

// The admit that would pass the budget, and the drain, finish only after the delegate is done
// with enough.
TEST(FRYFrameReadAhead, AdmitAndDrainWaitForTheDelegate) {
    struct Case {
        const char* name;
        void (*wait)(FRYFrameReadAhead&);
    } cases[] = {
        {"admit past the budget", [](FRYFrameReadAhead& r) { r.admit(2); }},
        {"drain", [](FRYFrameReadAhead& r) { r.drain(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FRYFrameReadAhead readAhead(4);
        readAhead.admit(3);
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> order;
        auto note = [&](const char* what) {
            std::lock_guard lock(mutex);
            order.emplace_back(what);
            changed.notify_all();
        };
        std::thread waiter([&] {
            note("waiting");
            c.wait(readAhead);
            note("went");
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !order.empty(); });
        }
        note("handled");
        readAhead.handled(3);
        waiter.join();
        EXPECT_EQ(order, (std::vector<std::string>{"waiting", "handled", "went"}));
    }
}

} // namespace
