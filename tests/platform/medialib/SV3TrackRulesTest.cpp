/*
 * Tests the rule table that ties each media source to its identity property, artwork source type
 * and removal behaviour. A source can carry two separate numbers, a session source type and a
 * track source, and the first test looks rows up by both. The second walks the table itself and
 * checks its properties against the entity class registry, since removal statements are built from
 * those names.
 */
#include "platform/medialib/SV3TrackRules.h"

#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform;
using namespace platform::medialib;

namespace {

TEST(SV3TrackRulesTest, OneTableAnswersBothNumberings) {
    struct Case {
        int sessionSourceType;
        int trackSource;
        const char* identity;
        int64_t artworkSourceType;
        bool removesLocalAsset;
    };
    // A -1 means that the source has no number in that numbering. The two must not be mixed: the
    // cloud ID is session type 0 but track source 2, while the sync ID is 1 in both.
    const Case cases[] = {
        {0, 2, SV3TrackPropertyCloudID, 200, false},
        {1, 1, SV3TrackPropertySyncID, 300, true},
        {2, -1, SV3TrackPropertyMatchedID, 0, false},
        {3, -1, SV3TrackPropertyDesktopID, 0, true},
        {-1, 3, SV3TrackPropertyChosenByAutoFill, 300, true},
        {4, 4, SV3TrackPropertyPurchaseHistoryID, 400, false},
        {5, 5, SV3TrackPropertyStoreItemID, 500, false},
        {6, 6, SV3TrackPropertySubscriptionStoreItemID, 600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        if (c.sessionSourceType >= 0) {
            EXPECT_EQ(SV3TrackRulesIdentityPropertyForSource(c.sessionSourceType), c.identity);
        }
        // The matched and desktop rows have no track source, so they end here, after the lookup by
        // session type.
        if (c.trackSource < 0)
            continue;
        EXPECT_EQ(SV3TrackRulesRemovalSourceIdentityPropertyForSource(c.trackSource), c.identity);
        EXPECT_EQ(SV3ArtworkSourceTypeForTrackSource(c.trackSource), c.artworkSourceType);
        EXPECT_EQ(SV3TrackRulesRemoveLocalAssetForSource(c.trackSource), c.removesLocalAsset);
        // Removing a source clears its own identity.
        Dictionary removal = SV3TrackRulesRemovalPropertiesForSource(c.trackSource);
        // The key must exist before at() reads it; the ASSERT ends the test otherwise.
        ASSERT_TRUE(removal.contains(c.identity));
        EXPECT_EQ(removal.at(c.identity).asInt(), 0);
    }
    // An unknown number gives a neutral answer and never another source's rule. 0 is not in this
    // list because it is a valid session type.
    for (int unknown : {-1, 7, 99}) {
        EXPECT_EQ(SV3TrackRulesIdentityPropertyForSource(unknown), "");
        EXPECT_EQ(SV3TrackRulesRemovalSourceIdentityPropertyForSource(unknown), "");
        EXPECT_TRUE(SV3TrackRulesRemovalPropertiesForSource(unknown).empty());
        EXPECT_FALSE(SV3TrackRulesRemoveLocalAssetForSource(unknown));
        EXPECT_EQ(SV3ArtworkSourceTypeForTrackSource(unknown), 0);
        EXPECT_EQ(SV3ContainerRulesRemovalSourceIdentityPropertyForSource(unknown), "");
    }
}

// The removal writes every removal property but auto-fill into item_store in one statement,
// and the playlist removal writes its identity as a container column: the rows must name
// placements the registry has, each number must be one row's.
TEST(SV3TrackRulesTest, EveryRuleNamesPlacedPropertiesAndEachNumberOnce) {
    // insert().second is false when the number is already in the set, which catches two rows
    // sharing one. Rows with a negative number are skipped, as several may lack it.
    std::set<int> sessions, tracks;
    for (const auto& rule : SV3TrackRules::rules()) {
        SCOPED_TRACE(rule.name);
        if (rule.sessionSourceType >= 0) {
            EXPECT_TRUE(sessions.insert(rule.sessionSourceType).second);
        }
        if (rule.trackSource >= 0) {
            EXPECT_TRUE(tracks.insert(rule.trackSource).second);
        }
        EXPECT_TRUE(SV3EntityClass::track().placementForProperty(rule.identityProperty));
        auto container =
            SV3EntityClass::container().placementForProperty(rule.containerIdentityProperty);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->table, "container");
        // This property is optional; when it is set, it must be a column of container itself.
        if (rule.containerRemovalProperty) {
            auto removal =
                SV3EntityClass::container().placementForProperty(rule.containerRemovalProperty);
            ASSERT_TRUE(removal);
            EXPECT_EQ(removal->table, "container");
        }
        size_t inStore = 0;
        for (const auto& removal : rule.removals) {
            // Unused slots hold null. Auto-fill is skipped because its column is in another table,
            // item_stats, and so cannot join the item_store statement.
            if (!removal.property ||
                std::string(removal.property) == SV3TrackPropertyChosenByAutoFill)
                continue;
            auto placement = SV3EntityClass::track().placementForProperty(removal.property);
            ASSERT_TRUE(placement) << removal.property;
            EXPECT_EQ(placement->table, "item_store") << removal.property;
            // The statement takes its column name from the property name, so stripping the
            // qualifier must give exactly the registered column.
            EXPECT_EQ(placement->column, SV3NonQualifiedColumnNameFromProperty(removal.property));
            ++inStore;
        }
        EXPECT_GT(inStore, 0u) << "the removal statement needs a column";
    }
    // Together with the inserts above this shows that the numbers have no gaps and no repeats.
    EXPECT_EQ(sessions, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(tracks, (std::set<int>{1, 2, 3, 4, 5, 6}));
    // A name without a qualifier passes through unchanged.
    EXPECT_EQ(SV3NonQualifiedColumnNameFromProperty("title"), "title");
}

} // namespace
