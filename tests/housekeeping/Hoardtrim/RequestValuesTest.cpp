#include "housekeeping/Hoardtrim/RequestValues.h"

#include "housekeeping/Hoardtrim/VolumeSpace.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace hoardtrim {
namespace {

using platform::Dictionary;
using platform::Value;

TEST(RequestValuesTest, AnUrgencyOutsideOneToFourOrOfAnotherKindIsThree) {
    struct Case {
        const char* name;
        Dictionary info;
        int64_t urgency;
    };
    const Case cases[] = {
        {"absent", {}, 3},
        {"1", {{"HOARD_PURGE_URGENCY", 1}}, 1},
        {"4", {{"HOARD_PURGE_URGENCY", 4}}, 4},
        {"0", {{"HOARD_PURGE_URGENCY", 0}}, 3},
        {"5", {{"HOARD_PURGE_URGENCY", 5}}, 3},
        {"a string", {{"HOARD_PURGE_URGENCY", "2"}}, 3},
        {"a real", {{"HOARD_PURGE_URGENCY", 2.5}}, 2},
        {"a huge unsigned", {{"HOARD_PURGE_URGENCY", UINT64_MAX}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(urgencyFromInfo(c.info), c.urgency);
    }
}

TEST(RequestValuesTest, EachCheckTakesOnlyItsOwnKind) {
    const Value text("yes"), number(int64_t(7)), flag(true), list(platform::Array{});
    EXPECT_EQ(evaluateString(&text), &text.asString());
    EXPECT_EQ(evaluateString(&number), nullptr);
    EXPECT_EQ(evaluateString(nullptr), nullptr);
    EXPECT_EQ(evaluateNumber(&number), &number);
    EXPECT_EQ(evaluateNumber(&flag), &flag);
    EXPECT_EQ(evaluateNumber(&text), nullptr);
    EXPECT_TRUE(evaluateBool(&number));
    EXPECT_FALSE(evaluateBool(&list));
    EXPECT_FALSE(evaluateBool(nullptr));
}

TEST(VolumeSpaceTest, AVolumeThatCannotBeReadHasAllBitsSet) {
    EXPECT_EQ(freeSpaceOfVolume("/no/such/volume/anywhere"), UINT64_MAX);
}

} // namespace
} // namespace hoardtrim
