/*
 * Exercises the process-wide count of open transactions through the free begin and end functions
 * and through the Transaction object, then the parsing of the idle exit time. The count may not
 * start at zero, so each test of it measures from the value found at its start.
 */
#include "platform/tube/Transaction.h"

#include "platform/dispatch/ManualClock.h"
#include "platform/tube/ProcessActivity.h"
#include "tests/platform/tube/TubeTestSupport.h"

#include <gtest/gtest.h>

namespace platform::tube {
namespace {

using namespace std::chrono_literals;

TEST(Transaction, CountsAndNamesOpenTransactions) {
    size_t before = transactionCount();
    transactionBegin("a");
    transactionBegin();
    auto held = Transaction::begin("held");
    EXPECT_EQ(transactionCount(), before + 3);
    EXPECT_EQ(ProcessActivity::shared().count(ProcessActivity::Kind::Transaction), before + 3);
    // Others may be open already, so only the last three names are compared. They come in the
    // order of their beginning, with an empty string for the unnamed one.
    auto names = activeTransactionNames();
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"a", "", "held"}));

    transactionEnd("a");
    transactionEnd();
    held->end();
    // A second end on the same object must not take another transaction off the count.
    held->end();
    EXPECT_EQ(transactionCount(), before);
    transactionEnd("never-begun");
    EXPECT_EQ(transactionCount(), before) << "an end without a begin changes nothing";
}

TEST(Transaction, EndsWhenDroppedOrWhenItsTimeComes) {
    auto clock = Clock::installManual();
    size_t before = transactionCount();
    // The returned handle is discarded at the end of this statement, and the transaction ends with
    // it.
    Transaction::begin("dropped");
    EXPECT_EQ(transactionCount(), before);

    Transaction::begin("timed")->endAfter(2s);
    EXPECT_EQ(transactionCount(), before + 1) << "kept alive until its time";
    clock->advance(1s);
    EXPECT_EQ(transactionCount(), before + 1);
    clock->advance(1s);
    // The end is polled for, not expected the moment advance returns.
    EXPECT_TRUE(tubetest::waitUntil([&] { return transactionCount() == before; }));
}

TEST(ProcessActivity, IdleExitSecondsArePositiveNumbers) {
    struct Case {
        const char* text;
        std::optional<Clock::Duration> expected;
    };
    const Case cases[] = {
        {"2", 2s},          {"0.5", 500ms},       {"0", std::nullopt},   {"-1", std::nullopt},
        {"", std::nullopt}, {"2s", std::nullopt}, {"nan", std::nullopt}, {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(ProcessActivity::parseIdleExitSeconds(c.text), c.expected);
    }
}

} // namespace
} // namespace platform::tube
