#include "songlibrary/Daemon/Import/SVDCantrelSyncTrackImportItem.h"

#include "platform/medialib/SV3AllCompoundPredicate.h"
#include "platform/medialib/SV3AnyCompoundPredicate.h"
#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3ImportConversions.h"
#include "platform/medialib/SV3Track.h"

#include <algorithm>
#include <cctype>

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

using platform::Value;

enum class Kind { Number, String };
using Part = SVDCantrelSyncTrackImportItem::Part;

struct PlainKey {
    pm::SVImportPropertyKey key;
    Part part;
    const char* name;
    Kind kind;
};

// In key order.
constexpr PlainKey kPlainKeys[] = {
    {0x1000016, Part::Item, "track_number", Kind::Number},
    {0x1000017, Part::Item, "episode_sort_id", Kind::Number},
    {0x100001A, Part::Item, "exclude_from_shuffle", Kind::Number},
    {0x100001E, Part::Item, "is_compilation", Kind::Number},
    {0x1000020, Part::Item, "show_composer", Kind::Number},
    {0x1000021, Part::Item, "is_music_show", Kind::Number},
    {0x2000001, Part::Item, "title", Kind::String},
    {0x2000002, Part::Item, "sort_name", Kind::String},
    {0x2000003, Part::Item, "disc_count", Kind::Number},
    {0x2000004, Part::Item, "track_count", Kind::Number},
    {0x2000005, Part::Item, "total_time_ms", Kind::Number},
    {0x2000006, Part::Item, "year", Kind::Number},
    {0x200000F, Part::Item, "is_user_disabled", Kind::Number},
    {0x2000010, Part::Item, "bpm", Kind::Number},
    {0x2000011, Part::Item, "savant_id", Kind::Number},
    {0x2000012, Part::Item, "comment", Kind::String},
    {0x2000013, Part::Item, "grouping", Kind::String},
    {0x2000014, Part::Item, "description", Kind::String},
    {0x2000015, Part::Item, "description_long", Kind::String},
    {0x2000016, Part::Item, "collection_description", Kind::String},
    {0x2000017, Part::Item, "copyright", Kind::String},
    {0x2000018, Part::Item, "savant_checksum", Kind::Number},
    {0x200001E, Part::Item, "work", Kind::String},
    {0x200001F, Part::Item, "movement_name", Kind::String},
    {0x2000020, Part::Item, "movement_count", Kind::Number},
    {0x2000021, Part::Item, "movement_number", Kind::Number},
    {0x3000001, Part::AVFormat, "audio_format", Kind::Number},
    {0x3000002, Part::AVFormat, "bit_rate", Kind::Number},
    {0x3000003, Part::Item, "codec_type", Kind::Number},
    {0x3000004, Part::Item, "codec_subtype", Kind::Number},
    {0x3000005, Part::Item, "data_kind", Kind::Number},
    {0x3000006, Part::Item, "data_url", Kind::String},
    {0x3000007, Part::AVFormat, "duration", Kind::Number},
    {0x3000008, Part::Item, "eq_preset", Kind::String},
    {0x3000009, Part::Item, "format", Kind::String},
    {0x300000A, Part::AVFormat, "gapless_heuristic_info", Kind::Number},
    {0x300000B, Part::AVFormat, "gapless_encoding_delay", Kind::Number},
    {0x300000C, Part::AVFormat, "gapless_encoding_drain", Kind::Number},
    {0x300000D, Part::AVFormat, "gapless_last_frame_resynch", Kind::Number},
    {0x300000E, Part::Item, "has_video", Kind::Number},
    {0x300000F, Part::Item, "relative_volume", Kind::Number},
    {0x3000010, Part::AVFormat, "sample_rate", Kind::Number},
    {0x3000011, Part::Item, "start_time_ms", Kind::Number},
    {0x3000012, Part::Item, "stop_time_ms", Kind::Number},
    {0x3000013, Part::AVFormat, "volume_normalization_energy", Kind::Number},
    {0x5000001, Part::Stats, "user_rating", Kind::Number},
    {0x5000004, Part::Stats, "play_count_user", Kind::Number},
    {0x5000005, Part::Stats, "play_count_recent", Kind::Number},
    {0x5000006, Part::Stats, "has_been_played", Kind::Number},
    {0x500000A, Part::Item, "is_alarm", Kind::Number},
    {0x500000B, Part::Stats, "skip_count_user", Kind::Number},
    {0x500000C, Part::Stats, "skip_count_recent", Kind::Number},
    {0x500000D, Part::Item, "remember_bookmark", Kind::Number},
    {0x500000E, Part::Stats, "bookmark_time_ms", Kind::Number},
    {0x5000010, Part::Item, "chosen_by_auto_fill", Kind::Number},
    {0x5000011, Part::Stats, "liked_state", Kind::Number},
    {0x5000013, Part::Stats, "user_rating_is_derived", Kind::Number},
    {0x6000002, Part::Store, "composer_id", Kind::Number},
    {0x6000003, Part::Store, "genre_id", Kind::Number},
    {0x6000004, Part::Store, "playlist_id", Kind::Number},
    {0x6000005, Part::Store, "storefront_id", Kind::Number},
    {0x6000006, Part::Item, "purchase_history_id", Kind::Number},
    {0x6000007, Part::Item, "purchase_history_token", Kind::Number},
    {0x600000B, Part::Item, "cloud_status", Kind::Number},
    {0x600000F, Part::Store, "store_kind", Kind::Number},
    {0x6000010, Part::Store, "account_id", Kind::Number},
    {0x6000011, Part::Store, "download_account_id", Kind::Number},
    {0x6000012, Part::Store, "family_id", Kind::Number},
    {0x6000014, Part::Store, "key_versions", Kind::Number},
    {0x6000015, Part::Store, "key_platform_id", Kind::Number},
    {0x6000016, Part::Store, "key_id", Kind::Number},
    {0x6000017, Part::Item, "key_id_2", Kind::Number},
    {0x6000018, Part::Store, "date_purchased", Kind::Number},
    {0x6000019, Part::Store, "date_released", Kind::Number},
    {0x600001A, Part::Podcast, "external_guid", Kind::String},
    {0x600001D, Part::Store, "xid", Kind::Number},
    {0x600001E, Part::Store, "flavor", Kind::String},
    {0x600001F, Part::Store, "matched_status", Kind::Number},
    {0x6000020, Part::Store, "redownloaded_status", Kind::Number},
    {0x6000021, Part::Store, "store_link_id", Kind::String},
    {0x7000001, Part::Video, "is_hd", Kind::Number},
    {0x7000002, Part::Item, "is_rental", Kind::Number},
    {0x7000003, Part::Item, "has_chapter_data", Kind::Number},
    {0x7000004, Part::Video, "season_number", Kind::Number},
    {0x7000005, Part::Video, "episode_id", Kind::String},
    {0x7000006, Part::Video, "network_name", Kind::String},
    {0x7000007, Part::Video, "extended_content_rating", Kind::String},
    {0x7000008, Part::Video, "movie_info", Kind::String},
    {0x7000009, Part::Video, "has_alternate_audio", Kind::Number},
    {0x700000A, Part::Video, "has_subtitles", Kind::Number},
    {0x700000B, Part::Video, "audio_language", Kind::Number},
    {0x700000C, Part::Video, "audio_track_index", Kind::Number},
    {0x700000D, Part::Video, "audio_track_id", Kind::Number},
    {0x700000E, Part::Video, "subtitle_language", Kind::Number},
    {0x700000F, Part::Video, "subtitle_track_index", Kind::Number},
    {0x7000010, Part::Rental, "rental_duration", Kind::Number},
    {0x7000011, Part::Rental, "rental_playback_duration", Kind::Number},
    {0x7000014, Part::Rental, "is_demo", Kind::Number},
    {0x7000017, Part::Rental, "show_sort_type", Kind::Number},
    {0x7000018, Part::Rental, "episode_type", Kind::Number},
    {0x7000019, Part::Video, "episode_type_display_name", Kind::String},
    {0x700001A, Part::Video, "episode_sub_sort_order", Kind::Number},
    {0xA000001, Part::Item, "artist", Kind::String},
    {0xA000002, Part::Video, "series_name", Kind::String},
    {0xA000003, Part::Item, "album_artist", Kind::String},
    {0xA000004, Part::Item, "album", Kind::String},
    {0xA000005, Part::Item, "composer", Kind::String},
    {0xA000006, Part::Item, "genre", Kind::String},
    {0xA000007, Part::Item, "sort_artist", Kind::String},
    {0xA000008, Part::Video, "sort_series_name", Kind::String},
    {0xA000009, Part::Item, "sort_album_artist", Kind::String},
    {0xA00000A, Part::Item, "sort_album", Kind::String},
    {0xA00000B, Part::Item, "sort_composer", Kind::String},
    {0xA000014, Part::Store, "artist_id", Kind::Number},
    {0xA000016, Part::Stats, "album_liked_state", Kind::Number},
    {0xA000019, Part::Stats, "album_rating", Kind::Number},
    {0xA00001A, Part::Stats, "album_rating_is_derived", Kind::Number},
};

struct DateKey {
    pm::SVImportPropertyKey key;
    bool stats;
    bool rental;
    const char* name;
};

constexpr DateKey kDateKeys[] = {
    {0x100001F, false, false, "date_created"},
    {0x200000B, false, false, "date_modified"},
    {0x5000007, true, false, "date_played"},
    {0x5000008, true, false, "date_skipped"},
    {0x5000009, true, false, "date_played"},
    {0x7000012, false, true, "rental_playback_date_started"},
    {0x7000013, false, true, "rental_date_started"},
};

constexpr pm::SVImportPropertyKey kZeroKeys[] = {
    0x1000019, 0x2000019, 0x600000D, 0x6000028, 0x6000029, 0x600002A, 0x600002B, 0x600002F,
    0x6000030, 0x6000031, 0x6000033, 0x700001C, 0x700001D, 0x700001E, 0x700001F,
};
constexpr pm::SVImportPropertyKey kFalseKeys[] = {0x5000002, 0x500000F, 0x600000E};

struct KeyRange {
    pm::SVImportPropertyKey first;
    pm::SVImportPropertyKey last;
};

constexpr KeyRange kNoneKeys[] = {
    {0x1000002, 0x1000014}, {0x1000018, 0x1000018}, {0x100001B, 0x100001D}, {0x2000007, 0x2000007},
    {0x2000009, 0x2000009}, {0x200001C, 0x200001D}, {0x3000014, 0x3000014}, {0x4000001, 0x4000005},
    {0x5000003, 0x5000003}, {0x5000012, 0x5000012}, {0x6000008, 0x600000A}, {0x6000013, 0x6000013},
    {0x600001C, 0x600001C}, {0x6000022, 0x6000026}, {0x600002C, 0x600002E}, {0x6000034, 0x6000036},
    {0x7000015, 0x7000016}, {0x700001B, 0x700001B}, {0x9000004, 0x9000004}, {0xA00000E, 0xA000013},
    {0xA000015, 0xA000015}, {0xA000018, 0xA000018}, {0xA00001B, 0xA00001C},
};

// The media-type flags of "item", in the order their bits are added.
struct MediaFlag {
    const char* name;
    uint32_t bits;
};
constexpr MediaFlag kMediaFlags[] = {
    {"is_song", 0x8},        {"is_audio_book", 0x2}, {"is_music_video", 0x408},
    {"is_movie", 0x800},     {"is_tv_show", 0x200},  {"is_home_video", 0x2000},
    {"is_voice_memo", 0x10}, {"is_cantrel_u", 0x20}, {"is_podcast", 0x4},
};

const char* const kPartNames[] = {"item",        "item_stats", "avformat_info", "video_info",
                                  "rental_info", "store_info", "podcast_info",  "location"};

template <class T> bool contains(const T& keys, pm::SVImportPropertyKey key) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

bool isNone(pm::SVImportPropertyKey key) {
    return std::any_of(std::begin(kNoneKeys), std::end(kNoneKeys),
                       [key](const KeyRange& r) { return key >= r.first && key <= r.last; });
}

const Value& dictionaryEntry(const platform::Dictionary& dictionary, const char* name) {
    static const Value kNone;
    const auto found = dictionary.find(name);
    return found == dictionary.end() ? kNone : found->second;
}

pm::SV3PredicatePtr equalTo(const char* property, int64_t value) {
    return pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(property, value);
}

pm::SV3PredicatePtr allOf(std::vector<pm::SV3PredicatePtr> predicates) {
    return std::make_shared<pm::SV3AllCompoundPredicate>(std::move(predicates));
}

constexpr int kEqualComparison = pm::SV3ComparisonEqual;

} // namespace

SVDCantrelSyncTrackImportItem::SVDCantrelSyncTrackImportItem(platform::Dictionary operation)
    : SVDCantrelSyncImportItem(std::move(operation)) {
    for (size_t i = 0; i < std::size(kPartNames); ++i) {
        const Value& value = dictionaryEntry(this->operation(), kPartNames[i]);
        if (value.isDictionary())
            parts_[i] = &value.asDictionary();
    }
    const Value& lyrics = entry(Part::Item, "lyrics");
    if (lyrics.isDictionary())
        parts_[size_t(Part::Lyrics)] = &lyrics.asDictionary();
    const Value& store = entry(Part::Store, "store_item_id");
    storeItemID_ = store.isNumber() ? store.asInt() : 0;
    setIsCompleteItem(kind() == "insert_track");
}

SVDCantrelSyncTrackImportItem::~SVDCantrelSyncTrackImportItem() = default;

const platform::Dictionary* SVDCantrelSyncTrackImportItem::dictionary(Part part) const {
    return parts_[size_t(part)];
}

const Value& SVDCantrelSyncTrackImportItem::entry(Part part, const char* name) const {
    static const Value kNone;
    const auto* found = dictionary(part);
    return found ? dictionaryEntry(*found, name) : kNone;
}

Value SVDCantrelSyncTrackImportItem::dateValue(Part part, const char* name) const {
    const Value& value = entry(part, name);
    if (value.isNull())
        return value;
    return Value(value.isDate() ? value.asDate().secondsSinceReference() : 0.0);
}

bool SVDCantrelSyncTrackImportItem::groupingIsExplicit() const {
    const Value& grouping = entry(Part::Item, "grouping");
    if (!grouping.isString())
        return false;
    std::string lower = grouping.asString();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "explicit";
}

Value SVDCantrelSyncTrackImportItem::mediaType() const {
    uint32_t mask = 0;
    for (const auto& flag : kMediaFlags) {
        const Value& value = entry(Part::Item, flag.name);
        if (value.isNumber() && value.asBool())
            mask |= flag.bits;
    }
    return mask == 0 ? Value() : Value(static_cast<unsigned long long>(mask));
}

Value SVDCantrelSyncTrackImportItem::foundationValue(pm::SVImportPropertyKey key) const {
    if (!pm::SVImportPropertyKeyIsTrackKey(key))
        return Value();
    const auto plain = std::lower_bound(
        std::begin(kPlainKeys), std::end(kPlainKeys), key,
        [](const PlainKey& row, pm::SVImportPropertyKey k) { return row.key < k; });
    if (plain != std::end(kPlainKeys) && plain->key == key) {
        const Value& value = entry(plain->part, plain->name);
        const bool fits = plain->kind == Kind::Number ? value.isNumber() : value.isString();
        return fits ? value : Value();
    }
    for (const auto& date : kDateKeys)
        if (date.key == key)
            return dateValue(date.stats    ? Part::Stats
                             : date.rental ? Part::Rental
                                           : Part::Item,
                             date.name);
    if (auto rule = ruleValue(key))
        return *rule;
    if (contains(kZeroKeys, key))
        return Value(0);
    if (contains(kFalseKeys, key))
        return Value(false);
    if (isNone(key))
        return Value();
    return SVDCantrelSyncImportItem::foundationValue(key);
}

std::optional<Value> SVDCantrelSyncTrackImportItem::ruleValue(pm::SVImportPropertyKey key) const {
    const auto numberOrNone = [](const Value& value) { return value.isNumber() ? value : Value(); };
    const auto stringOrNone = [](const Value& value) { return value.isString() ? value : Value(); };
    switch (key) {
    case 0x1000001:
    case 0x200000C:
        return mediaType();
    case 0x1000015: {
        const Value& disc = entry(Part::Item, "disc_number");
        if (disc.isNumber())
            return disc;
        return kind() == "insert_track" ? Value(1) : Value();
    }
    case 0x2000008:
        return numberOrNone(entry(Part::Location, "file_size"));
    case 0x200000A: {
        const Value& format = entry(Part::AVFormat, "audio_format");
        if (!format.isNumber())
            return Value();
        return Value(format.asInt() >= 401 && format.asInt() <= 406);
    }
    case 0x200000D:
        return groupingIsExplicit() ? Value(1) : numberOrNone(entry(Part::Item, "content_rating"));
    case 0x200000E: {
        const Value level = numberOrNone(entry(Part::Item, "content_rating_level"));
        if (!groupingIsExplicit())
            return level;
        return Value(
            static_cast<long long>(std::max<int64_t>(level.isNull() ? 0 : level.asInt(), 1000)));
    }
    case 0x200001A: {
        const Value& kindText = entry(Part::Location, "kind");
        if (!kindText.isString())
            return Value();
        return Value(static_cast<long long>(pm::SV3KindForString(kindText.asString())));
    }
    case 0x6000001: {
        const Value store = numberOrNone(entry(Part::Store, "store_item_id"));
        return !store.isNull() && store.asInt() == -1 ? Value(0) : store;
    }
    case 0x600001B: {
        const Value& podcast = entry(Part::Podcast, "feed_url");
        return stringOrNone(podcast.isNull() ? entry(Part::Item, "feed_url") : podcast);
    }
    case 0x6000032: {
        const Value& only = entry(Part::Item, "is_playlist_only");
        return only.isNumber() ? Value(only.asBool()) : Value(1);
    }
    case 0x8000001: {
        const Value& chapters = dictionaryEntry(operation(), "chapter_info");
        return Value(pm::SV3Track::flattenedChapterDataFromSyncInfoDictionaries(
            chapters.isArray() ? chapters.asArray() : platform::Array{}, pid()));
    }
    case 0x9000001:
        return entry(Part::Lyrics, "checksum").isNumber() ? Value() : Value(0);
    case 0x9000002:
        return entry(Part::Lyrics, "checksum").isNumber() ? entry(Part::Lyrics, "checksum")
                                                          : Value(0);
    case 0x9000003:
        return entry(Part::Lyrics, "checksum").isNumber() ? Value() : Value("");
    case 0xA00000D:
        return stringOrNone(entry(Part::Location, "location"));
    case 0xA000017: {
        const Value& artwork = entry(Part::Item, "artwork_cache_id");
        return artwork.isNumber() ? Value(std::to_string(artwork.asInt())) : Value();
    }
    default:
        return std::nullopt;
    }
}

std::string SVDCantrelSyncTrackImportItem::getDescription() const {
    return opening() + " sync_id=" + std::to_string(pid()) +
           ", store_id=" + std::to_string(storeItemID_) + ">";
}

std::vector<pm::SV3PredicatePtr> SVDCantrelSyncTrackImportItem::getDeduplicationPredicates() const {
    auto predicates = SVDCantrelSyncImportItem::getDeduplicationPredicates();
    const int64_t p = pid();
    const auto unsynced = [&](pm::SV3PredicatePtr predicate) {
        predicates.push_back(p != 0 ? allOf({predicate, equalTo(pm::SV3TrackPropertySyncID, 0)})
                                    : predicate);
    };
    const int64_t s = storeItemID_;
    if (s != 0 && s != -1) {
        if (p != 0) {
            unsynced(equalTo(pm::SV3TrackPropertyStoreItemID, s));
            predicates.push_back(allOf({equalTo(pm::SV3TrackPropertySubscriptionStoreItemID, s),
                                        equalTo(pm::SV3TrackPropertyStoreItemID, 0),
                                        equalTo(pm::SV3TrackPropertySyncID, 0)}));
        } else {
            predicates.push_back(equalTo(pm::SV3TrackPropertyStoreItemID, s));
        }
    }
    const Value& cloud = entry(Part::Item, "cloud_id");
    if (cloud.isNumber() && cloud.asInt() != 0)
        unsynced(equalTo(pm::SV3TrackPropertyStoreLongtaleID, cloud.asInt()));
    const Value guid = foundationValue(0x600001A);
    if (!guid.isNull())
        unsynced(pm::SV3ComparisonPredicate::predicateWithProperty(
            pm::SV3TrackPropertyPodcastExternalGUID, guid, kEqualComparison, true));
    const Value& title = entry(Part::Item, "title");
    const Value& time = entry(Part::Item, "total_time_ms");
    if (p != 0 && (title.isString() || time.isNumber())) {
        std::vector<pm::SV3PredicatePtr> either;
        if (title.isString())
            either.push_back(pm::SV3ComparisonPredicate::predicateWithPropertyEqualToValue(
                pm::SV3TrackPropertyTitle, title));
        if (time.isNumber())
            either.push_back(equalTo(pm::SV3TrackPropertyTotalTime, time.asInt()));
        predicates.push_back(allOf(
            {equalTo(pm::SV3EntityPropertyPersistentID, p), equalTo(pm::SV3TrackPropertySyncID, 0),
             pm::SV3AnyCompoundPredicate::predicateMatchingPredicates(std::move(either))}));
    }
    return predicates;
}

} // namespace songvaultd
