#include "platform/medialib/SV3ImportConversions.h"

#include "platform/medialib/SV3ChapterTableReader.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SV3TrackOrder.h"
#include "platform/medialib/SVContentRating.h"
#include "platform/medialib/SVParsedSmartInfo.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform;
using namespace platform::medialib;

namespace {

TEST(SV3ImportConversionsTest, HoxelTimeCountsFrom1904) {
    const struct {
        uint32_t hoxel;
        double library;
    } cases[] = {
        {3061152000u, 0.0},
        {3061152001u, 1.0},
        {0u, -3061152000.0},
        {4294967295u, 1233815295.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SV3BQAbsoluteTimeFromUInt32HoxelTime(c.hoxel), c.library) << c.hoxel;
}

TEST(SV3ImportConversionsTest, ContentRatingsAreRankedByTheirNumberElseTheirLabel) {
    const struct {
        const char* text;
        int64_t rank;
    } cases[] = {
        {"mpaa|PG-13|300|", 300},  {"mpaa|R||", 400},     {"us-tv|TV-MA|600|", 600},
        {"us-tv|TV-Y|", 100},      {"mpaa|G|5000|", 100}, {"mpaa|NC-17|-1|", 500},
        {"music|Explicit|", 1000}, {"x|Unknown|abc|", 0}, {"", 0},
        {"mpaa|PG-13|300x|", 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SVContentRating::initWithStringRepresentation(c.text).ratingRank(), c.rank)
            << c.text;
    EXPECT_LT(SVContentRating("mpaa|G||").ratingRank(), SVContentRating("mpaa|R||").ratingRank());
    EXPECT_EQ(SVContentRating("mpaa|PG|200|").label(), "PG");
}

TEST(SV3ImportConversionsTest, SmartInfoReadsOurLayoutAndRefusesOthers) {
    SVParsedSmartInfo info;
    info.dynamic = info.seeded = info.limited = true;
    info.limitKind = 3;
    info.limitValue = 0x01020304;
    info.evaluationOrder = 0x0506;
    info.limitOrder = 0x0708;
    uint8_t bytes[SVSmartInfoLength];
    SVSmartInfoToData(info, bytes);
    EXPECT_EQ(bytes[8], 0x01) << "the limit value is big-endian";
    EXPECT_EQ(bytes[11], 0x04);
    auto parsed = SVParsedSmartInfoFromData(bytes, sizeof bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, info);
    EXPECT_FALSE(SVParsedSmartInfoFromData(bytes, sizeof bytes - 1));
    EXPECT_FALSE(SVParsedSmartInfoFromData(nullptr, 16));
    bytes[0] = 2;
    EXPECT_FALSE(SVParsedSmartInfoFromData(bytes, sizeof bytes));
}

std::vector<double> startsOf(const Data& flattened) {
    std::vector<double> starts;
    SV3ChapterTableReader(flattened).enumerateChapterStartTimes(
        [&starts](double s) { starts.push_back(s); });
    return starts;
}

TEST(SV3ImportConversionsTest, ChapterDictionariesFlattenToTheChapterTable) {
    const Dictionary qtap{
        {"chapters", Value(Array{Value(Dictionary{{"start-time", Value(0)}}),
                                 Value(Dictionary{{"start-time", Value(90.5)}}),
                                 Value(Dictionary{{"start-time", Value("soon")}}),
                                 Value(Dictionary{{"start-time", Value(-1)}}), Value(7)})}};
    const Data flattened = SV3Track::flattenedChapterDataFromQTAPInfoDictionary(qtap, 1);
    EXPECT_EQ(flattened, (Data{0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0x61, 0x84}));
    EXPECT_EQ(startsOf(flattened), (std::vector<double>{0.0, 90.5}));

    const Array sync{Value(Dictionary{{"start_time_ms", Value(1500)}}),
                     Value(Dictionary{{"start_time_ms", Value(5000000000LL)}}),
                     Value(Dictionary{{"start_time_ms", Value(2500)}})};
    EXPECT_EQ(startsOf(SV3Track::flattenedChapterDataFromSyncInfoDictionaries(sync, 1)),
              (std::vector<double>{1.5, 2.5}));

    EXPECT_TRUE(SV3Track::flattenedChapterDataFromQTAPInfoDictionary({}, 1).empty());
    EXPECT_TRUE(
        SV3Track::flattenedChapterDataFromQTAPInfoDictionary({{"chapters", Value("none")}}, 1)
            .empty());
    EXPECT_TRUE(SV3Track::flattenedChapterDataFromSyncInfoDictionaries({Value(1)}, 1).empty());
    Array many(5000, Value(Dictionary{{"start_time_ms", Value(1)}}));
    EXPECT_EQ(startsOf(SV3Track::flattenedChapterDataFromSyncInfoDictionaries(many, 1)).size(),
              4096u);
}

TEST(SV3ImportConversionsTest, EachKindStringHasItsNumber) {
    const struct {
        const char* name;
        int64_t kind;
    } cases[] = {
        {"MPEG audio file", 42},
        {"AAC audio file", 12},
        {"Protected AAC audio file", 13},
        {"Matched AAC audio file", 14},
        {"Cloud AAC audio file", 15},
        {"Lossless audio file", 26},
        {"MPEG-4 video file", 3},
        {"Protected MPEG-4 video file", 5},
        {"AAX audiobook", 35},
        {"Audiobook", 49},
        {"EPUB book", 51},
        {"PDF document", 55},
        {"mpeg audio file", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SV3KindForString(c.name), c.kind) << c.name;
}

TEST(SV3ImportConversionsTest, SortTypesMapToTrackOrders) {
    const struct {
        const char* name;
        uint32_t (*convert)(int64_t);
        int64_t sortType;
        uint32_t order;
    } cases[] = {
        {"QTAP manual", [](int64_t v) { return TrackOrderForQTAPSortType(uint32_t(v)); }, 1,
         SV3TrackOrderManual},
        {"QTAP artist", [](int64_t v) { return TrackOrderForQTAPSortType(uint32_t(v)); }, 3,
         SV3TrackOrderArtist},
        {"QTAP kind", [](int64_t v) { return TrackOrderForQTAPSortType(uint32_t(v)); }, 13,
         SV3TrackOrderKind},
        {"QTAP unknown", [](int64_t v) { return TrackOrderForQTAPSortType(uint32_t(v)); }, 99,
         SV3TrackOrderManual},
        {"protocol album",
         [](int64_t v) { return SV3Container::trackOrderFromProtocolSortType(int32_t(v)); }, 2,
         SV3TrackOrderAlbum},
        {"protocol duration",
         [](int64_t v) { return SV3Container::trackOrderFromProtocolSortType(int32_t(v)); }, 11,
         SV3TrackOrderDuration},
        {"protocol negative",
         [](int64_t v) { return SV3Container::trackOrderFromProtocolSortType(int32_t(v)); }, -3,
         SV3TrackOrderManual},
        {"stored rating", [](int64_t v) { return TrackOrderForStoredTrackOrder(uint32_t(v)); }, 25,
         SV3TrackOrderRating},
        {"stored date added", [](int64_t v) { return TrackOrderForStoredTrackOrder(uint32_t(v)); },
         26, SV3TrackOrderDateAdded},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.convert(c.sortType), c.order) << c.name;
}

TEST(SV3ImportConversionsTest, SmartCriteriaAreEvaluableOnlyInOurForm) {
    EXPECT_TRUE(SV3Container::smartCriteriaCanBeEvaluated(Value(Data{'S', 'V', 'S', 'C', 1, 0})));
    EXPECT_FALSE(SV3Container::smartCriteriaCanBeEvaluated(Value(Data{'S', 'V', 'S', 'C', 2})));
    EXPECT_FALSE(SV3Container::smartCriteriaCanBeEvaluated(Value(Data{'S', 'V'})));
    EXPECT_FALSE(SV3Container::smartCriteriaCanBeEvaluated(Value("SVSC")));
}

TEST(SV3ImportConversionsTest, MediaTypesAndTheirDefaults) {
    const struct {
        int32_t protocol;
        uint32_t mediaType;
        bool excludeFromShuffle;
        bool rememberBookmark;
    } cases[] = {
        {1, 0x8, false, false},   {2, 0x2, true, true},   {3, 0x4, true, true},
        {4, 0x408, false, false}, {5, 0x800, true, true}, {6, 0x200, true, true},
        {7, 0x2000, true, true},  {8, 0x10, true, false}, {9, 0x104, true, true},
        {0, 0, false, false},     {-1, 0, false, false},  {10, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const uint32_t type = SV3SVMediaTypeForProtocolMediaType(c.protocol);
        EXPECT_EQ(type, c.mediaType);
        EXPECT_EQ(SV3ImportDefaultExcludeFromShuffle(type), c.excludeFromShuffle);
        EXPECT_EQ(SV3ImportDefaultRememberBookmarkTime(type), c.rememberBookmark);
    }
}

TEST(SV3ImportConversionsTest, QTAPCodesAreOnePerKeyAndKeepThePayloadsOwn) {
    std::set<uint32_t> codes;
    for (const auto& row : SV3QTAPCodeTable()) {
        EXPECT_TRUE(codes.insert(row.code).second) << std::hex << row.key;
        EXPECT_EQ(SV3QTAPCodeForImportPropertyKey(row.key), row.code);
    }
    EXPECT_EQ(SV3QTAPCodeForImportPropertyKey(0x1000001), 0x61654D6Bu);
    EXPECT_EQ(SV3QTAPCodeForImportPropertyKey(0x2000005), SV3FourCharCode("astm"));
    EXPECT_EQ(SV3QTAPCodeForImportPropertyKey(0x3000009), 0x6173666Du);
    EXPECT_EQ(SV3QTAPCodeForImportPropertyKey(0xB000038), SV3FourCharCode("aePK"));
    EXPECT_EQ(SV3QTAPCodeForImportPropertyKey(0x4000001), 0u);
}

TEST(SV3ImportConversionsTest, IntegerUUIDsArePositiveAndFresh) {
    std::set<int64_t> seen;
    for (int i = 0; i < 100; ++i) {
        const int64_t id = SV3CreateIntegerUUID();
        EXPECT_GT(id, 0);
        EXPECT_TRUE(seen.insert(id).second);
    }
}

} // namespace
