// The store items' answers that the session does not show in rows: the source-6 rules, the
// presence of keys without an entry, validity, and a playlist's packed members.
#include "platform/foundation/Date.h"
#include "songlibrary/Daemon/Import/SVDStoreContainerImportItem.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>

namespace svdtest {
namespace {

using platform::Value;
using songvaultd::SVDStoreContainerImportItem;
using songvaultd::SVDStoreImportItem;
using Properties = SVDStoreImportItem::Properties;

// Builds store items from a map of property keys to values plus a source number, then asks them
// for values, presence and validity. An answer can depend on the map, the source and flags set on
// the item afterwards, so a key may be present without an entry, or its entry may be overruled.
// The container test adds member ids packed as raw bytes.
constexpr uint32_t kPurchased = 0x600000E;
constexpr uint32_t kSubscription = 0x6000029;
constexpr uint32_t kEndpointType = 0x600002A;
constexpr uint32_t kEndpointFlag = 0x6000031;
constexpr uint32_t kCloudAsset = 0x6000030;
constexpr uint32_t kDateCreated = 0x100001F;

TEST(SVDStoreImportItemTest, SourceSixRulesAndPresence) {
    struct Case {
        const char* name;
        Properties properties;
        int32_t source;
        bool pending;
        uint32_t key;
        int64_t value;
        bool present;
    };
    // With source 6 the endpoint type is 3 for a subscription entry alone and 0 once a purchased
    // entry joins it or when neither is there. With source 5 the key is present only through the
    // purchased entry, not through the subscription.
    const Case cases[] = {
        {"endpoint, subscription", {{kSubscription, Value(9)}}, 6, false, kEndpointType, 3, true},
        {"endpoint, purchased",
         {{kSubscription, Value(9)}, {kPurchased, Value(1)}},
         6,
         false,
         kEndpointType,
         0,
         true},
        {"endpoint, nothing", {}, 6, false, kEndpointType, 0, true},
        {"endpoint, source 5", {{kSubscription, Value(9)}}, 5, false, kEndpointType, 0, false},
        {"endpoint, source 5 purchased",
         {{kPurchased, Value(1)}},
         5,
         false,
         kEndpointType,
         0,
         true},
        {"flag", {}, 6, false, kEndpointFlag, 1, true},
        {"flag, source 5", {}, 5, false, kEndpointFlag, 0, false},
        {"cloud asset", {}, 6, false, kCloudAsset, 0, true},
        {"cloud asset, source 5", {}, 5, false, kCloudAsset, 0, false},
        {"created, pending", {{kDateCreated, Value(77)}}, 6, true, kDateCreated, 77, true},
        {"created, not pending", {{kDateCreated, Value(77)}}, 6, false, kDateCreated, 0, true},
        {"created, source 5", {{kDateCreated, Value(77)}}, 5, false, kDateCreated, 77, true},
        {"text is no number", {{kSubscription, Value("9")}}, 5, false, kSubscription, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SVDStoreImportItem item(c.properties, c.source);
        // Matters for the date created: source 6 reports the entry's 77 only while a match is
        // pending and 0 otherwise, while source 5 reports 77 without it.
        item.setPendingMatch(c.pending);
        EXPECT_EQ(item.getIntegerValue(c.key), c.value);
        // Checked apart from the value, because 0 alone is ambiguous: the cloud asset key reads 0
        // for both sources but is present only for source 6. A text entry also reads 0, yet its
        // key is present.
        EXPECT_EQ(item.hasValue(c.key), c.present);
    }
}

TEST(SVDStoreImportItemTest, AStoreTrackWithoutAModifiedDateReportsTheTimeOfTheCall) {
    const double before =
        platform::Date::fromSystemClock(std::chrono::system_clock::now()).secondsSinceReference();
    SVDStoreImportItem undated({}, 6);
    const int64_t reported = undated.getIntegerValue(0x200000B);
    // Time passes between the two clock readings, so the answer is held to a range, from a second
    // before the first reading to a day after it.
    EXPECT_GE(reported, int64_t(before) - 1);
    EXPECT_LE(reported, int64_t(before) + 24 * 3600);
    // An entry wins over the clock, and source 5 without an entry gives 0 instead of the time.
    EXPECT_EQ(SVDStoreImportItem({{0x200000B, Value(1000)}}, 6).getIntegerValue(0x200000B), 1000);
    EXPECT_EQ(SVDStoreImportItem({}, 5).getIntegerValue(0x200000B), 0);
}

TEST(SVDStoreImportItemTest, ValidityNeedsAStoreIdOrAURL) {
    struct Case {
        Properties properties;
        bool valid;
    };
    // One usable id or URL is enough, and a subscription id counts as well. An id of 0 counts as
    // none, although its key is in the map.
    const Case cases[] = {
        {{{0x6000001, Value(1)}}, true},
        {{{kSubscription, Value(2)}}, true},
        {{{0x600001B, Value("u")}}, true},
        {{{0x600002D, Value("u")}}, true},
        {{{0x600001B, Value("")}}, false},
        {{{0x6000001, Value(0)}}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        SVDStoreImportItem item(c.properties, 6);
        EXPECT_EQ(item.isValid(), c.valid) << item.getDescription();
        // Holds for the valid rows too: being valid does not make an item complete.
        EXPECT_FALSE(item.isCompleteItem());
    }
}

TEST(SVDStoreImportItemTest, APlaylistPacksItsMembersAndIsHiddenUnlessOwned) {
    // Covers a small, a negative and a more than 32 bits wide id. Three ids of 8 bytes make the 24
    // bytes expected below.
    const int64_t ids[] = {5, -1, 1LL << 40};
    platform::Data packed(sizeof ids);
    // The ids go in as raw 64-bit integers in the host's byte order and must come back byte for
    // byte.
    std::memcpy(packed.data(), ids, sizeof ids);
    SVDStoreContainerImportItem playlist({{0xD000001, Value(packed)}}, 6);
    ASSERT_TRUE(playlist.hasValue(0xD000001));
    const auto data = playlist.getDataValue(0xD000001);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->length(), 24u);
    EXPECT_EQ(std::memcmp(data->bytes(), ids, sizeof ids), 0);
    EXPECT_EQ(playlist.getIntegerValue(0xB000025), 2);
    EXPECT_EQ(playlist.getIntegerValue(0xB000013), 1);
    // The answer is worked out at the call: the same item goes from 1 to 0 once the flag is set.
    playlist.setIsLibraryOwned(true);
    EXPECT_EQ(playlist.getIntegerValue(0xB000013), 0);
    EXPECT_TRUE(playlist.getDeduplicationOrderingTerms().empty());

    SVDStoreContainerImportItem empty({{0xD000001, Value(platform::Data{})}}, 6);
    // An entry without bytes counts as absent, although its key is in the map.
    EXPECT_FALSE(empty.hasValue(0xD000001));
}

} // namespace
} // namespace svdtest
