// The desktop sync items' answers by key: the rules of their own (media type, ratings, disc
// number, audio format, store id, dates, playlist-only, lyrics), the sync id, the playlist
// members, smart evaluation, the device's own purchases playlist, artwork and hiding.
#include "platform/devinfo/DeviceInformation.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDCantrelSyncTrackImportItem.h"

#include <gtest/gtest.h>

namespace svdtest {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using songvaultd::SVDCantrelSyncContainerImportItem;
using songvaultd::SVDCantrelSyncTrackImportItem;

Dictionary trackOperation(const char* kind, Dictionary item, Dictionary extra = {}) {
    Dictionary operation{{"operation", Value(kind)}, {"pid", Value(7)}, {"item", Value(item)}};
    for (auto& [key, value] : extra)
        operation[key] = value;
    return operation;
}

TEST(SVDCantrelSyncItemTest, TrackKeysWithRulesOfTheirOwn) {
    struct Case {
        const char* name;
        Dictionary operation;
        uint32_t key;
        bool present;
        int64_t value;
    };
    const Case cases[] = {
        {"song and music video",
         trackOperation("insert_track", {{"is_song", Value(true)}, {"is_music_video", Value(1)}}),
         0x1000001, true, 0x408},
        {"podcast", trackOperation("insert_track", {{"is_podcast", Value(true)}}), 0x200000C, true,
         0x4},
        {"no flag", trackOperation("insert_track", {{"is_song", Value("yes")}}), 0x1000001, false,
         0},
        {"explicit rating", trackOperation("update_track", {{"grouping", Value("Explicit")}}),
         0x200000D, true, 1},
        {"explicit level raised",
         trackOperation("update_track",
                        {{"grouping", Value("eXplicit")}, {"content_rating_level", Value(300)}}),
         0x200000E, true, 1000},
        {"explicit level kept",
         trackOperation("update_track",
                        {{"grouping", Value("EXPLICIT")}, {"content_rating_level", Value(2000)}}),
         0x200000E, true, 2000},
        {"level without grouping",
         trackOperation("update_track", {{"content_rating_level", Value(300)}}), 0x200000E, true,
         300},
        {"rating without grouping", trackOperation("update_track", {{"content_rating", Value(4)}}),
         0x200000D, true, 4},
        {"disc number of an insert", trackOperation("insert_track", {}), 0x1000015, true, 1},
        {"disc number of an update", trackOperation("update_track", {}), 0x1000015, false, 0},
        {"disc number given", trackOperation("update_track", {{"disc_number", Value(3)}}),
         0x1000015, true, 3},
        {"audio format 400",
         trackOperation("update_track", {},
                        {{"avformat_info", Value(Dictionary{{"audio_format", Value(400)}})}}),
         0x200000A, true, 0},
        {"audio format 401",
         trackOperation("update_track", {},
                        {{"avformat_info", Value(Dictionary{{"audio_format", Value(401)}})}}),
         0x200000A, true, 1},
        {"audio format 406",
         trackOperation("update_track", {},
                        {{"avformat_info", Value(Dictionary{{"audio_format", Value(406)}})}}),
         0x200000A, true, 1},
        {"audio format 407",
         trackOperation("update_track", {},
                        {{"avformat_info", Value(Dictionary{{"audio_format", Value(407)}})}}),
         0x200000A, true, 0},
        {"store id -1",
         trackOperation("update_track", {},
                        {{"store_info", Value(Dictionary{{"store_item_id", Value(-1)}})}}),
         0x6000001, true, 0},
        {"playlist-only absent", trackOperation("update_track", {}), 0x6000032, true, 1},
        {"playlist-only text", trackOperation("update_track", {{"is_playlist_only", Value("0")}}),
         0x6000032, true, 1},
        {"playlist-only 0", trackOperation("update_track", {{"is_playlist_only", Value(0)}}),
         0x6000032, true, 0},
        {"lyrics checksum",
         trackOperation("update_track", {{"lyrics", Value(Dictionary{{"checksum", Value(99)}})}}),
         0x9000002, true, 99},
        {"lyrics checksum hides 0x9000001",
         trackOperation("update_track", {{"lyrics", Value(Dictionary{{"checksum", Value(99)}})}}),
         0x9000001, false, 0},
        {"no lyrics", trackOperation("update_track", {}), 0x9000002, true, 0},
        {"title of the wrong type", trackOperation("update_track", {{"title", Value(5)}}),
         0x2000001, false, 0},
        {"sub-dictionary of the wrong type",
         trackOperation("update_track", {}, {{"store_info", Value("store")}}), 0x6000001, false, 0},
        {"constant 0 counts as present", trackOperation("update_track", {}), 0x6000029, true, 0},
        {"sync id", trackOperation("update_track", {}), 0x600000C, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SVDCantrelSyncTrackImportItem item(c.operation);
        EXPECT_EQ(item.hasValue(c.key), c.present);
        EXPECT_EQ(item.getIntegerValue(c.key), c.value);
    }
}

TEST(SVDCantrelSyncItemTest, DatesAndTextAnswers) {
    SVDCantrelSyncTrackImportItem item(
        trackOperation("insert_track", {{"date_modified", Value(platform::Date(86400.0))}},
                       {{"item_stats", Value(Dictionary{{"date_played", Value(12345)}})}}));
    EXPECT_FLOAT_EQ(item.getFloatValue(0x200000B), 86400.0f);
    for (uint32_t played : {0x5000007u, 0x5000009u}) {
        EXPECT_TRUE(item.hasValue(played));
        EXPECT_EQ(item.getFloatValue(played), 0.0f);
    }
    EXPECT_FALSE(item.hasValue(0x100001F));
    EXPECT_EQ(item.getStringValue(0x9000003).hasValue, true);
    EXPECT_EQ(item.getStringValue(0x9000003).string, "");
    EXPECT_TRUE(item.isCompleteItem());
    EXPECT_FALSE(
        SVDCantrelSyncTrackImportItem(trackOperation("update_track", {})).isCompleteItem());
}

TEST(SVDCantrelSyncItemTest, WithoutAPidTheSyncIdIsZeroAndFindsNothing) {
    SVDCantrelSyncTrackImportItem item(Dictionary{{"operation", Value("delete_track")}});
    EXPECT_TRUE(item.hasValue(0x600000C));
    EXPECT_EQ(item.getIntegerValue(0x600000C), 0);
    EXPECT_TRUE(item.getDeduplicationPredicates().empty());
    EXPECT_EQ(item.getSourceIdentifiers(nullptr), std::vector<int64_t>(7, 0));
    struct Case {
        long long storeID;
        size_t predicates; // after the sync id's
    };
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{12, 2}}) {
        SVDCantrelSyncTrackImportItem stored(trackOperation(
            "update_track", {},
            {{"store_info", Value(Dictionary{{"store_item_id", Value(c.storeID)}})}}));
        EXPECT_EQ(stored.getDeduplicationPredicates().size(), 1 + c.predicates) << c.storeID;
    }
}

Dictionary playlistOperation(Dictionary container, Dictionary extra = {}) {
    Dictionary operation{{"operation", Value("insert_playlist")},
                         {"pid", Value(40)},
                         {"container", Value(container)}};
    for (auto& [key, value] : extra)
        operation[key] = value;
    return operation;
}

TEST(SVDCantrelSyncItemTest, PlaylistMembersAreTheItemToContainerList) {
    SVDCantrelSyncContainerImportItem absent(playlistOperation({}), false);
    EXPECT_FALSE(absent.hasValue(0xD000001));
    EXPECT_EQ(absent.getDataValue(0xD000001)->length(), 0u);
    SVDCantrelSyncContainerImportItem empty(
        playlistOperation({}, {{"item_to_container", Value(Array{})}}), false);
    EXPECT_TRUE(empty.hasValue(0xD000001));
    EXPECT_EQ(empty.getDataValue(0xD000001)->length(), 0u);
    SVDCantrelSyncContainerImportItem three(
        playlistOperation({},
                          {{"item_to_container", Value(Array{Value(1), Value("2"), Value(3)})}}),
        false);
    const auto data = three.getDataValue(0xD000001);
    ASSERT_EQ(data->length(), 24u);
    EXPECT_EQ(reinterpret_cast<const int64_t*>(data->bytes())[1], 2);
    EXPECT_EQ(three.getPersistentID(), 40);
}

TEST(SVDCantrelSyncItemTest, PlaylistKeysWithRulesOfTheirOwn) {
    platform::devinfo::setAnswerForTesting("UniqueDeviceID", Value("ab-00000000000000ff"));
    struct Case {
        const char* name;
        Dictionary container;
        bool primary;
        uint32_t key;
        bool present;
        int64_t value;
    };
    const Case cases[] = {
        {"dynamic folder",
         {{"smart_is_dynamic", Value(true)}, {"smart_is_folder", Value(1)}},
         false,
         0xB000016,
         true,
         0},
        {"dynamic without criteria",
         {{"smart_is_dynamic", Value(true)}},
         false,
         0xB000016,
         true,
         0},
        {"not dynamic", {{"smart_is_dynamic", Value(false)}}, false, 0xB000016, true, 0},
        {"dynamic absent", {}, false, 0xB000016, false, 0},
        {"own purchases, guid 0",
         {{"distinguished_kind", Value(20)}, {"source_device_guid", Value(0)}},
         false,
         0xB000027,
         true,
         1},
        {"own purchases, this device",
         {{"distinguished_kind", Value(20)}, {"source_device_guid", Value(255)}},
         false,
         0xB000027,
         true,
         1},
        {"purchases of another device",
         {{"distinguished_kind", Value(20)}, {"source_device_guid", Value(254)}},
         false,
         0xB000027,
         false,
         0},
        {"not a purchases playlist",
         {{"distinguished_kind", Value(19)}},
         false,
         0xB000027,
         false,
         0},
        {"primary container hidden", {{"is_hidden", Value(0)}}, true, 0xB000013, true, 1},
        {"hidden as given", {{"is_hidden", Value(0)}}, false, 0xB000013, true, 0},
        {"kind 1", {}, false, 0xB000025, true, 1},
        {"track keys answer none", {{"name", Value("x")}}, false, 0x2000001, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SVDCantrelSyncContainerImportItem item(playlistOperation(c.container), c.primary);
        EXPECT_EQ(item.hasValue(c.key), c.present);
        EXPECT_EQ(item.getIntegerValue(c.key), c.value);
    }
    platform::devinfo::resetAnswersForTesting();
}

TEST(SVDCantrelSyncItemTest, ArtworkCacheIdsAndAPlainDelete) {
    SVDCantrelSyncContainerImportItem five(playlistOperation({{"artwork_cache_id", Value(5)}}),
                                           false);
    EXPECT_EQ(five.getStringValue(0xB00004A).string, "5");
    SVDCantrelSyncContainerImportItem zero(playlistOperation({{"artwork_cache_id", Value(0)}}),
                                           false);
    // Not an update outside the session: nothing.
    EXPECT_FALSE(zero.hasValue(0xB00004A));

    SVDCantrelSyncContainerImportItem deletion(
        Dictionary{{"operation", Value("delete_playlist")}, {"pid", Value(9)}}, false);
    EXPECT_TRUE(deletion.isValid());
    EXPECT_FALSE(deletion.isCompleteItem());
    EXPECT_EQ(deletion.getDeduplicationPredicates().size(), 1u);
}

} // namespace
} // namespace svdtest
