/*
 * Checks the differences between two performance readings: wall time, processor time and memory.
 * Time is measured for real and held only to loose bounds, while memory comes from a replaceable
 * probe and can be checked exactly.
 */
#include "calendarsync/ZULPerf.h"

#include <gtest/gtest.h>

namespace {

TEST(ZULPerfTest, DeltasAreSmallAndNonNegative) {
    auto before = ZULPerf::now();
    ASSERT_TRUE(before);
    // Volatile keeps the loop from being optimised away.
    volatile uint64_t spin = 0;
    for (int i = 0; i < 100000; ++i)
        spin = spin + uint64_t(i);
    auto delta = ZULPerf::nowMinusPrevious(*before);
    ASSERT_TRUE(delta);
    EXPECT_GE(delta->wall(), 0);
    EXPECT_GE(delta->cpu(), 0);
    // The limit is 60 seconds in nanoseconds.
    EXPECT_LT(delta->wall(), int64_t(60) * 1'000'000'000);
    EXPECT_LT(delta->cpu(), int64_t(60) * 1'000'000'000);
    EXPECT_EQ(delta->description().rfind("<ZULPerf:0x", 0), 0u) << delta->description();
    EXPECT_GT(ZULPerf::dirtyMemory(), 0);
}

TEST(ZULPerfTest, MemoryComesFromTheProbe) {
    int64_t reading = 1000;
    ZULPerf::setMemoryProbeForTesting([&]() -> std::optional<int64_t> { return reading; });
    auto before = ZULPerf::now();
    reading = 4096;
    auto delta = ZULPerf::nowMinusPrevious(*before);
    // The probe refers to a local variable, so it is removed before an assertion can leave the
    // test.
    ZULPerf::setMemoryProbeForTesting({});
    ASSERT_TRUE(delta);
    // 4096 - 1000 = 3096.
    EXPECT_EQ(delta->dmem(), 3096);
    EXPECT_NE(delta->description().find("dmem=3096>"), std::string::npos);
    ZULPerf::setMemoryProbeForTesting([]() -> std::optional<int64_t> { return std::nullopt; });
    EXPECT_EQ(ZULPerf::dirtyMemory(), 0);
    ZULPerf::setMemoryProbeForTesting({});
}

} // namespace
