/*
 * Feeds dictionaries to the adjustments' factory and checks which ones it accepts and what the
 * getters then return. A rejected dictionary gives a null pointer, with no partly filled object.
 */
#include "platform/media/QIVideoAdjustments.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;
using namespace platform::media;

namespace {

TEST(QIVideoAdjustmentsTest, AcceptedAndRejectedDictionaries) {
    constexpr auto start = kQIVideoAdjustmentsTrimStartKey;
    constexpr auto end = kQIVideoAdjustmentsTrimEndKey;
    constexpr auto turn = kQIVideoAdjustmentsRotationKey;
    // Trim times may be integers or reals, but a turn must be an integer: 90 is accepted and 90.0
    // is not. The huge unsigned value, 9223372036854775808, is one more than a signed 64-bit
    // integer can hold.
    struct Case {
        const char* name;
        Dictionary d;
        bool accepted;
        // The defaults are what the getters return for absent keys. An end of 0 then means that
        // none was given, so a start of 0.25 with no end is accepted, although a given end must
        // lie after the start.
        double start = 0, end = 0;
        int rotation = 0;
    } cases[] = {
        {"empty: no change", {}, true},
        {"trim and turn", {{start, 0.5}, {end, 1.5}, {turn, 90}}, true, 0.5, 1.5, 90},
        {"whole seconds", {{start, 1}, {end, 2}}, true, 1, 2},
        {"start only", {{start, 0.25}}, true, 0.25, 0},
        {"upside down", {{turn, 180}}, true, 0, 0, 180},
        {"three quarters", {{turn, 270}}, true, 0, 0, 270},
        {"an unknown key", {{start, 0.5}, {"brightness", 0.2}}, false},
        {"a turn not a quarter", {{turn, 45}}, false},
        {"a turn as a real", {{turn, 90.0}}, false},
        {"a turn as a string", {{turn, "90"}}, false},
        {"negative start", {{start, -1.0}}, false},
        {"end before start", {{start, 2.0}, {end, 1.0}}, false},
        {"end at start", {{start, 1.0}, {end, 1.0}}, false},
        {"not a number", {{start, std::nan("")}}, false},
        {"infinite", {{end, std::numeric_limits<double>::infinity()}}, false},
        {"a boolean", {{start, true}}, false},
        {"a huge unsigned", {{end, uint64_t(1) << 63}}, false},
        {"a nested dictionary", {{start, Dictionary{{"value", 1.0}}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto adjustments = QIVideoAdjustments::initWithPropertyListDictionary(c.d);
        ASSERT_EQ(adjustments != nullptr, c.accepted);
        if (!adjustments)
            continue;
        // Exact comparison works because 0.25, 0.5, 1.5 and the whole numbers have exact binary
        // forms.
        EXPECT_EQ(adjustments->trimStart(), c.start);
        EXPECT_EQ(adjustments->trimEnd(), c.end);
        EXPECT_EQ(adjustments->rotation(), c.rotation);
    }
}

} // namespace
