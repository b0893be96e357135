// The archives bulletin contexts carry: each reads back as what was archived, and only as that.
#include "platform/coaching/RGKeyedArchive.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Value;

// One value of each kind is built and archived, read back by its own reader, then offered to the
// other kinds' readers. The first half shows nothing is lost; the second shows a reader checks
// what kind it was given.
TEST(KeyedArchiveTest, EachArchiveReadsBackAsItsOwnKindOnly) {
    VTActivitySummary summary;
    summary.setActiveEnergyBurned(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 230));
    summary.setActiveEnergyBurnedGoal(VTQuantity::quantityWithUnit(VTUnit::kilocalorieUnit(), 400));
    summary._setActivitySummaryIndex(42);
    // Mixes doubles with an explicit integer, so the archive has to carry both number types.
    const Array graph{0.5, 1.25, int64_t(0)};
    const auto achievement =
        _VTAchievement::achievementWithDefinitionIdentifier("Challenge", Date(500), 3, 37);

    const Data summaryArchive = RGKeyedArchive::archiveActivitySummary(summary);
    const Data graphArchive = RGKeyedArchive::archiveGraph(graph);
    const Data nullArchive = RGKeyedArchive::archiveNull();
    const Data achievementArchive = RGKeyedArchive::archiveAchievement(achievement);

    EXPECT_EQ(RGKeyedArchive::unarchiveActivitySummary(summaryArchive), summary);
    EXPECT_EQ(RGKeyedArchive::unarchiveGraph(graphArchive), graph);
    EXPECT_TRUE(RGKeyedArchive::isArchivedNull(nullArchive));
    // Achievements are compared through their dictionaries, so a field left out of dictionary() is
    // not covered here.
    auto back = RGKeyedArchive::unarchiveAchievement(achievementArchive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->dictionary(), achievement.dictionary());

    // Another kind's archive, a bare property list and bytes that do not read are refused.
    auto bare = platform::writeBinaryPropertyList(Value(graph));
    // Must stop here on failure, since each loop below dereferences bare.
    ASSERT_TRUE(bare);
    const Data garbage{0x62, 0x70, 0x6c, 0x69, 0x73, 0x74};
    // Each list leaves out the one archive that its reader accepts; a new kind belongs in the
    // other readers' lists.
    for (const Data& other : {graphArchive, nullArchive, achievementArchive, *bare, garbage})
        EXPECT_FALSE(RGKeyedArchive::unarchiveActivitySummary(other));
    // bare holds the very same array as graphArchive, so its refusal rests on the missing archive
    // form and not on the content.
    for (const Data& other : {summaryArchive, nullArchive, *bare, garbage})
        EXPECT_FALSE(RGKeyedArchive::unarchiveGraph(other));
    for (const Data& other : {summaryArchive, graphArchive, *bare, garbage})
        EXPECT_FALSE(RGKeyedArchive::isArchivedNull(other));
    for (const Data& other : {summaryArchive, graphArchive, nullArchive, *bare, garbage})
        EXPECT_FALSE(RGKeyedArchive::unarchiveAchievement(other));
}

} // namespace
