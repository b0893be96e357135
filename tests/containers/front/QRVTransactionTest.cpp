#include <gtest/gtest.h>

#include <vector>

#include "containers/front/QRVDataContainerClasses.h"
#include "containers/front/QRVTransaction.h"
#include "platform/tube/Transaction.h"

namespace crated {
namespace {

TEST(QRVTransaction, HeldWhileQueuedAndRunningEndedAfter) {
    platform::dispatch::QueueOptions options;
    options.createSuspended = true;
    auto queue = platform::dispatch::Queue::serial("com.velbin.crated.test", options);
    size_t before = platform::tube::transactionCount();
    size_t during = 0;
    QRVDispatchAsyncInTransaction(queue, [&] { during = platform::tube::transactionCount(); });
    EXPECT_EQ(platform::tube::transactionCount(), before + 1); // queued, not yet run
    queue->resume();
    queue->sync([] {}); // the serial queue has run the block and ended its transaction
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(platform::tube::transactionCount(), before);
}

TEST(QRVForEachDataContainerClass, PerUserClassesInOrder) {
    std::vector<uint64_t> classes;
    QRVForEachDataContainerClass([&](uint64_t c) { classes.push_back(c); });
    EXPECT_EQ(classes, (std::vector<uint64_t>{2, 4, 6, 7, 9, 10, 11}));
}

} // namespace
} // namespace crated
