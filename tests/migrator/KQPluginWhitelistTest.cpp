/*
 * Pins the contents of the two whitelist tables: their sizes, the uniqueness of their identifiers,
 * and the estimate and time-out of each row. Rows are read through the kqps accessors, which
 * supply defaults, and also by key, so that a default can be told from a stored value. Row numbers
 * are counted from 1 within each table, so inserting or moving a row shifts the expectations after
 * it.
 */
#include "migrator/KQPluginWhitelist.h"

#include "migrator/KQPluginSpecifier.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using carryover::KQPluginWhitelist;

// Both ends of a range belong to it: {6, 7} matches rows 6 and 7, and {2, 2} row 2 alone.
bool inRows(int row, std::initializer_list<std::pair<int, int>> ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [row](auto range) { return row >= range.first && row <= range.second; });
}

TEST(KQPluginWhitelistTest, TablesHoldSeventyFourDistinctIdentifiersOfOurs) {
    const auto& agnostic = KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers();
    const auto& specific = KQPluginWhitelist::orderedUserSpecificPluginSpecifiers();
    ASSERT_EQ(agnostic.size(), 10u);
    ASSERT_EQ(specific.size(), 64u);
    std::set<std::string> identifiers;
    for (const auto* table : {&agnostic, &specific})
        for (const auto& row : *table) {
            std::string id = kqps_identifier(row.asDictionary());
            EXPECT_TRUE(id.starts_with("com.velbin.migration.")) << id;
            identifiers.insert(id);
        }
    // The set drops duplicates, so 74 (10 + 64) also proves that no identifier appears in both
    // tables.
    EXPECT_EQ(identifiers.size(), 74u);
    // Built once: the same table every time.
    EXPECT_EQ(&agnostic, &KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers());
}

TEST(KQPluginWhitelistTest, EstimatesAndTimeoutsRowByRow) {
    const auto& agnostic = KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers();
    for (size_t i = 0; i < agnostic.size(); ++i) {
        SCOPED_TRACE("user-agnostic row " + std::to_string(i + 1));
        const auto& row = agnostic[i].asDictionary();
        // Only row 3 (i = 2) stores an estimate; for the others the accessor's 0.1 stands in for a
        // missing key.
        EXPECT_EQ(row.contains(carryover::kKQPSKeyEstimate), i + 1 == 3);
        EXPECT_FLOAT_EQ(kqps_estimate(row), i + 1 == 3 ? 10.0f : 0.1f);
        EXPECT_EQ(kqps_timeout(row), 0.0);
    }
    const auto& specific = KQPluginWhitelist::orderedUserSpecificPluginSpecifiers();
    int quick = 0;
    for (size_t i = 0; i < specific.size(); ++i) {
        int r = int(i) + 1;
        SCOPED_TRACE("user-specific row " + std::to_string(r));
        const auto& row = specific[i].asDictionary();
        bool isQuick = inRows(r, {{2, 2},
                                  {6, 7},
                                  {10, 13},
                                  {16, 16},
                                  {18, 18},
                                  {23, 29},
                                  {31, 34},
                                  {36, 38},
                                  {43, 43},
                                  {45, 45},
                                  {47, 47},
                                  {51, 52},
                                  {55, 59},
                                  {61, 63}});
        quick += isQuick;
        // Row 50 has a time-out of its own and lies outside the quick ranges. A row with neither
        // has no time-out key at all, which reads as 0.
        double timeout = r == 50   ? 60.0
                         : isQuick ? carryover::kKQPSDefaultTimeoutForQuickPlugins
                                   : 0.0;
        EXPECT_EQ(kqps_timeout(row), timeout);
        EXPECT_EQ(row.contains(carryover::kKQPSKeyTimeout), timeout > 0);
        bool estimated = r == 5 || r == 39 || r == 54;
        EXPECT_FLOAT_EQ(kqps_estimate(row), estimated ? 5.0f : 0.1f);
        EXPECT_EQ(row.contains(carryover::kKQPSKeyEstimate), estimated);
    }
    // Guards the range list itself: its lengths, 1+2+4+1+1+7+4+3+1+1+1+2+5+3, add up to 36.
    EXPECT_EQ(quick, 36);
}

TEST(KQPluginWhitelistTest, SpecifierAccessorsDefaultWhenKeysAreMissingOrNotNumbers) {
    // Numeric text is not converted: "5" and "30" give the same defaults as missing keys.
    platform::Dictionary odd{
        {"id", "com.velbin.migration.x"}, {"estimate", "5"}, {"timeout", "30"}};
    EXPECT_FLOAT_EQ(kqps_estimate(odd), 0.1f);
    EXPECT_EQ(kqps_timeout(odd), 0.0);
    EXPECT_EQ(kqps_identifier(platform::Dictionary{}), "");
}

} // namespace
