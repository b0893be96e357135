/*
 * Holds the table that says, for each track property key, how to read it from a sync item and when
 * it counts as present. Most rows come from macros that read one field of one message part; the
 * helper functions serve keys whose value depends on several parts or on the import being a server
 * import. On the first lookup the rows with values and the rows known to have none are joined and
 * sorted by key, and find then does a binary search over them. The table is shared by all items,
 * so a row's functions get the item as their argument and keep no state of their own.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncTrackKeys.h"

#include "platform/medialib/SV3ImportConversions.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncTrackImportItem.h"

#include <algorithm>
#include <vector>

namespace songvaultd {

namespace {

using platform::medialib::SV3CPPDataRef;
using Item = SVDProtoSyncTrackImportItem;
using Row = SVDProtoSyncTrackKeys::Row;
using Text = std::optional<std::string>;

// A field of one part: the part's getter names it, its has-test decides presence.
#define SVD_PRESENT(part, Field) [](const Item& i) { return i.part() && i.part()->has##Field(); }
// The lambdas capture nothing, which lets them convert to the plain function pointers a row
// stores. A missing part reads as 0 and as not present. The cast brings flags and narrower numbers
// to one type, so a true flag reads as 1.
#define SVD_INT(key, part, field, Field)                                                           \
    Row {                                                                                          \
        key, nullptr,                                                                              \
            [](const Item& i) -> int64_t { return i.part() ? int64_t(i.part()->field()) : 0; },    \
            nullptr, nullptr, SVD_PRESENT(part, Field)                                             \
    }
// With no integer function in the row, getIntegerValue logs such a key as unknown and returns 0.
#define SVD_STR(key, part, field, Field)                                                           \
    Row {                                                                                          \
        key, [](const Item& i) -> Text { return i.part() ? i.part()->field() : Text(); }, nullptr, \
            nullptr, nullptr, SVD_PRESENT(part, Field)                                             \
    }
// One text field is offered both as it stands and as a number: "12" gives the string "12" and the
// integer 12, and a text that starts with a letter gives 0. Presence follows the text field, so an
// unreadable number is still present.
#define SVD_STR_INT(key, part, field, Field)                                                       \
    Row {                                                                                          \
        key, [](const Item& i) -> Text { return i.part() ? i.part()->field() : Text(); },          \
            [](const Item& i) -> int64_t {                                                         \
                return i.part() ? SVDProtoSyncDecimal(i.part()->field()) : 0;                      \
            },                                                                                     \
            nullptr, nullptr, SVD_PRESENT(part, Field)                                             \
    }
// Both functions read the same field, so the caller picks the type by the getter it calls. If the
// field has a fraction, the integer form drops it.
#define SVD_INT_FLOAT(key, part, field, Field)                                                     \
    Row {                                                                                          \
        key, nullptr,                                                                              \
            [](const Item& i) -> int64_t { return i.part() ? int64_t(i.part()->field()) : 0; },    \
            [](const Item& i) -> float { return i.part() ? float(i.part()->field()) : 0.0f; },     \
            nullptr, SVD_PRESENT(part, Field)                                                      \
    }
// Float only: asking for one of these keys with getIntegerValue is logged as an unknown key.
#define SVD_FLOAT(key, part, field, Field)                                                         \
    Row {                                                                                          \
        key, nullptr, nullptr,                                                                     \
            [](const Item& i) -> float { return i.part() ? float(i.part()->field()) : 0.0f; },     \
            nullptr, SVD_PRESENT(part, Field)                                                      \
    }
// Known, answered with no value, never present.
#define SVD_NO_STR(key)                                                                            \
    Row {                                                                                          \
        key, [](const Item&) { return Text(); }                                                    \
    }
// The function that returns 0 is there so that getIntegerValue finds the key known and logs
// nothing. With no presence test, hasValue says false.
#define SVD_NO_INT(key)                                                                            \
    Row {                                                                                          \
        key, nullptr, [](const Item&) -> int64_t { return 0; }                                     \
    }
// Returns an empty reference, the same answer an unknown key gets, but without the log entry.
#define SVD_NO_DATA(key)                                                                           \
    Row {                                                                                          \
        key, nullptr, nullptr, nullptr, [](const Item&) { return SV3CPPDataRef(); }                \
    }
// A row with the key alone lets hasValue say false without a log entry, while each of the four
// value getters still reports the key.
#define SVD_NEVER(key)                                                                             \
    Row {                                                                                          \
        key                                                                                        \
    }

// Converts the stream's media type to the library's and gives 0 without a message. Three rows use
// it: 0x1000001 and 0x200000c return the type itself, and 0x200000a returns 1 when it equals 2.
uint32_t mappedMediaType(const Item& i) {
    return i.mediaItem()
               ? platform::medialib::SV3SVMediaTypeForProtocolMediaType(i.mediaItem()->mediaType())
               : 0;
}

// Presence looks at the message field and not at the mapped value, so a type that maps to 0 is
// still present.
bool carriesMediaType(const Item& i) {
    return i.mediaItem() && i.mediaItem()->hasMediaType();
}

// A song answers with its own number, even when that is unset. Without a song, a TV show's episode
// id stands in, read as a decimal: "7" gives 7, and an id that starts with a letter gives 0.
int64_t trackNumber(const Item& i) {
    if (i.song())
        return i.song()->trackNumber();
    if (i.tvShow())
        return SVDProtoSyncDecimal(i.tvShow()->episodeId());
    return 0;
}

bool carriesTrackNumber(const Item& i) {
    return (i.song() && i.song()->hasTrackNumber()) || (i.tvShow() && i.tvShow()->hasEpisodeId());
}

// Hides a field from the presence test during a server import. The value function is not affected
// and still returns what the message holds, so callers have to go by hasValue.
bool notServerAnd(const Item& i, bool carried) {
    return !i.isServerImport() && carried;
}

// Outside a server import, a state in the message is enough. A server import also needs the
// changed flag to be both carried and true: a state sent with the flag false, or without the flag,
// counts as absent.
bool likedStatePresent(const Item& i) {
    const auto& m = i.mediaItem();
    if (!m || !m->hasLikedState())
        return false;
    return !i.isServerImport() || (m->hasLikedStateChanged() && m->likedStateChanged());
}

// Treats a missing text and an empty one alike, so empty redownload parameters do not count as a
// source.
bool nonEmpty(const Text& text) {
    return text && !text->empty();
}

// Empty but present when the message names no source; none without a message.
Text assetSource(const Item& i) {
    const auto& m = i.mediaItem();
    if (!m)
        return Text();
    // This reads the value of the message's local asset flag; whether the flag was sent is asked
    // by hasHasLocalAsset. A local asset wins over the redownload sources below.
    if (m->hasLocalAsset())
        return "local";
    // One source is enough. The parameters count when they are not empty, but a subscription id
    // counts only together with an available cloud asset: id 42 with the asset unavailable and no
    // parameters falls through to the empty string.
    if (nonEmpty(m->purchaseHistoryRedownloadParams()) || nonEmpty(m->longtaleRedownloadParams()) ||
        (m->subscriptionStoreItemId() != 0 && m->cloudAssetAvailable()))
        return "redownload";
    return std::string();
}

// Tests whether the fields behind assetSource were sent, not what they hold. A local asset flag
// sent as false, with nothing else, is therefore present and answered with an empty string. A
// server import never reports a source.
bool assetSourcePresent(const Item& i) {
    const auto& m = i.mediaItem();
    if (!m || i.isServerImport())
        return false;
    return m->hasHasLocalAsset() || m->hasPurchaseHistoryRedownloadParams() ||
           m->hasLongtaleRedownloadParams() ||
           (m->hasSubscriptionStoreItemId() && m->hasCloudAssetAvailable());
}

// The part a series or artist name comes from: the podcast when there is one.
std::shared_ptr<platform::medialib::QMPSeries> series(const Item& i) {
    // The choice depends on the podcast being there, not on its having a series: a podcast without
    // one gives null.
    if (i.podcast())
        return i.podcast()->series();
    return i.tvShow() ? i.tvShow()->series() : nullptr;
}

// Each link may be null and is checked before the next is read. The series name and album name
// tests share this, since a podcast's series serves as both.
bool podcastSeriesHasName(const Item& i) {
    return i.podcast() && i.podcast()->series() && i.podcast()->series()->hasName();
}

bool podcastSeriesHasSortName(const Item& i) {
    return i.podcast() && i.podcast()->series() && i.podcast()->series()->hasSortName();
}

// The album comes from the song, so this is null for a message that carries no song.
std::shared_ptr<platform::medialib::QMPArtist> albumArtist(const Item& i) {
    return i.album() ? i.album()->artist() : nullptr;
}

Text seriesName(const Item& i) {
    auto s = series(i);
    return s ? s->name() : Text();
}

bool seriesNamePresent(const Item& i) {
    return podcastSeriesHasName(i) ||
           (i.tvShow() && i.tvShow()->series() && i.tvShow()->series()->hasName());
}

Text seriesSortName(const Item& i) {
    auto s = series(i);
    return s ? s->sortName() : Text();
}

bool seriesSortNamePresent(const Item& i) {
    return podcastSeriesHasSortName(i) ||
           (i.tvShow() && i.tvShow()->series() && i.tvShow()->series()->hasSortName());
}

// A podcast's own artist takes the place of the album artist. If the podcast has none, the answer
// is no text and the album is not consulted.
Text albumArtistName(const Item& i) {
    if (i.podcast())
        return i.podcast()->artist() ? i.podcast()->artist()->name() : Text();
    auto a = albumArtist(i);
    return a ? a->name() : Text();
}

bool albumArtistNamePresent(const Item& i) {
    if (i.podcast() && i.podcast()->artist() && i.podcast()->artist()->hasName())
        return true;
    auto a = albumArtist(i);
    return a && a->hasName();
}

// A podcast's series plays the part of its album, so an episode returns the same text here as for
// the series name key 0xa000002.
Text albumName(const Item& i) {
    if (i.podcast())
        return i.podcast()->series() ? i.podcast()->series()->name() : Text();
    return i.album() ? i.album()->name() : Text();
}

bool albumNamePresent(const Item& i) {
    return podcastSeriesHasName(i) || (i.album() && i.album()->hasName());
}

// Chooses between podcast and album just as albumName does, so name and sort name come from the
// same part.
Text albumSortName(const Item& i) {
    if (i.podcast())
        return i.podcast()->series() ? i.podcast()->series()->sortName() : Text();
    return i.album() ? i.album()->sortName() : Text();
}

bool albumSortNamePresent(const Item& i) {
    return podcastSeriesHasSortName(i) || (i.album() && i.album()->hasSortName());
}

// Without a movie or chapter data the result is null, which getDataValue passes on without a log
// entry because the key itself is known.
SV3CPPDataRef chapterData(const Item& i) {
    if (!i.movie() || !i.movie()->flattenedChapterData())
        return nullptr;
    const auto& bytes = *i.movie()->flattenedChapterData();
    return platform::medialib::SV3MakeCPPData(bytes.data(), bytes.size(), true);
}

// The fields of a written-out row go by position: key, string, integer, float, data, presence
// test. A null in one of the four value places makes the matching getter report the key as
// unknown. The order of rows is free, because sortedRows sorts them, but a key may appear once
// only, counting those added by addKnownWithoutValue: find returns a single row, and the sort does
// not fix which of two equals comes first.
std::vector<Row> trackRows() {
    return {
        Row{0x1000001, nullptr, [](const Item& i) -> int64_t { return mappedMediaType(i); },
            nullptr, nullptr, carriesMediaType},
        SVD_INT(0x1000015, song, discNumber, DiscNumber),
        Row{0x1000016, nullptr, trackNumber, nullptr, nullptr, carriesTrackNumber},
        SVD_STR_INT(0x1000017, tvShow, episodeSortId, EpisodeSortId),
        SVD_INT(0x100001a, song, excludeFromShuffle, ExcludeFromShuffle),
        SVD_INT(0x100001d, mediaItem, isInUsersLibrary, IsInUsersLibrary),
        SVD_INT(0x100001e, album, compilation, Compilation),
        SVD_INT(0x100001f, mediaItem, creationDateTime, CreationDateTime),
        SVD_STR(0x2000001, mediaItem, title, Title),
        SVD_STR(0x2000002, mediaItem, sortTitle, SortTitle),
        SVD_INT(0x2000003, album, numDiscs, NumDiscs),
        SVD_INT(0x2000004, album, numTracks, NumTracks),
        SVD_INT_FLOAT(0x2000005, mediaItem, duration, Duration),
        SVD_INT(0x2000006, mediaItem, year, Year),
        SVD_INT(0x2000008, mediaItem, fileSize, FileSize),
        Row{0x200000a, nullptr,
            [](const Item& i) -> int64_t { return mappedMediaType(i) == 2 ? 1 : 0; }, nullptr,
            nullptr, carriesMediaType},
        SVD_INT(0x200000b, mediaItem, modificationDateTime, ModificationDateTime),
        Row{0x200000c, nullptr, [](const Item& i) -> int64_t { return mappedMediaType(i); },
            nullptr, nullptr, carriesMediaType},
        SVD_INT(0x200000d, mediaItem, contentRating, ContentRating),
        SVD_INT(0x200000e, mediaItem, contentRatingLevel, ContentRatingLevel),
        SVD_INT(0x200000f, mediaItem, userDisabled, UserDisabled),
        SVD_INT(0x2000010, playbackInfo, beatsPerMinute, BeatsPerMinute),
        SVD_INT(0x2000011, song, savantId, SavantId),
        SVD_STR(0x2000012, mediaItem, comment, Comment),
        SVD_STR(0x2000013, mediaItem, grouping, Grouping),
        SVD_STR(0x2000014, mediaItem, shortDescription, ShortDescription),
        SVD_STR(0x2000015, mediaItem, longDescription, LongDescription),
        SVD_STR(0x2000017, mediaItem, copyright, Copyright),
        SVD_INT(0x200001a, mediaItem, fileKind, FileKind),
        SVD_INT(0x3000001, song, audioFormat, AudioFormat),
        SVD_INT(0x3000002, playbackInfo, bitRate, BitRate),
        SVD_INT(0x3000003, playbackInfo, codecType, CodecType),
        SVD_INT(0x3000004, playbackInfo, codecSubType, CodecSubType),
        SVD_INT(0x3000005, playbackInfo, dataKind, DataKind),
        SVD_STR(0x3000006, playbackInfo, dataUrl, DataUrl),
        SVD_INT(0x3000007, playbackInfo, durationInSamples, DurationInSamples),
        SVD_STR(0x3000008, playbackInfo, eqPreset, EqPreset),
        SVD_STR(0x3000009, playbackInfo, playbackFormat, PlaybackFormat),
        SVD_INT(0x300000a, playbackInfo, gaplessHeuristicCode, GaplessHeuristicCode),
        SVD_INT(0x300000b, playbackInfo, gaplessHeuristicDelayCode, GaplessHeuristicDelayCode),
        SVD_INT(0x300000c, playbackInfo, gaplessEncodingDrainCode, GaplessEncodingDrainCode),
        SVD_INT(0x300000d, playbackInfo, gaplessFrameResyncCode, GaplessFrameResyncCode),
        Row{0x300000e, nullptr,
            [](const Item& i) -> int64_t { return i.song() && i.song()->hasHasVideo() ? 1 : 0; },
            nullptr, nullptr, SVD_PRESENT(song, HasVideo)},
        SVD_INT(0x300000f, playbackInfo, relativeVolume, RelativeVolume),
        SVD_INT_FLOAT(0x3000010, playbackInfo, sampleRate, SampleRate),
        SVD_FLOAT(0x3000011, playbackInfo, startTime, StartTime),
        SVD_FLOAT(0x3000012, playbackInfo, stopTime, StopTime),
        SVD_INT(0x3000013, playbackInfo, volumeNormalizationEnergy, VolumeNormalizationEnergy),
        SVD_INT(0x3000014, playbackInfo, progressionDirection, ProgressionDirection),
        SVD_INT(0x5000001, song, userRating, UserRating),
        Row{0x5000004, nullptr,
            [](const Item& i) -> int64_t { return i.mediaItem() ? i.mediaItem()->playCount() : 0; },
            nullptr, nullptr,
            [](const Item& i) {
                // For a server import the total is hidden here, while the delta 0x5000005 and the
                // played flag 0x5000006 keep their plain presence tests. With a count of 12,
                // hasValue says false for this key but getIntegerValue still returns 12.
                return notServerAnd(i, i.mediaItem() && i.mediaItem()->hasPlayCount());
            }},
        SVD_INT(0x5000005, mediaItem, playCountDelta, PlayCountDelta),
        Row{0x5000006, nullptr,
            [](const Item& i) -> int64_t {
                // Reduces the play count to a flag: 0 plays give 0, and 1 or 30 plays give 1. It
                // is present whenever the count was sent, in a server import too.
                return i.mediaItem() && i.mediaItem()->playCount() > 0 ? 1 : 0;
            },
            nullptr, nullptr, SVD_PRESENT(mediaItem, PlayCount)},
        SVD_INT(0x5000007, mediaItem, lastPlayedDateTime, LastPlayedDateTime),
        SVD_INT(0x5000008, mediaItem, lastSkippedDateTime, LastSkippedDateTime),
        SVD_INT(0x5000009, mediaItem, lastPlayedDateTime, LastPlayedDateTime),
        Row{0x500000b, nullptr,
            [](const Item& i) -> int64_t { return i.mediaItem() ? i.mediaItem()->skipCount() : 0; },
            nullptr, nullptr,
            [](const Item& i) {
                // The skip total follows the same rule as the play total: a server import hides it
                // and leaves the delta 0x500000c visible.
                return notServerAnd(i, i.mediaItem() && i.mediaItem()->hasSkipCount());
            }},
        SVD_INT(0x500000c, mediaItem, skipCountDelta, SkipCountDelta),
        SVD_INT(0x500000d, mediaItem, rememberBookmark, RememberBookmark),
        SVD_INT_FLOAT(0x500000e, mediaItem, bookmarkTimeMilliseconds, BookmarkTimeMilliseconds),
        SVD_INT(0x500000f, mediaItem, hidden, Hidden),
        Row{0x5000011, nullptr,
            [](const Item& i) -> int64_t {
                // The state is returned for either kind of import; likedStatePresent alone applies
                // the server rule.
                return i.mediaItem() ? i.mediaItem()->likedState() : 0;
            },
            nullptr, nullptr, likedStatePresent},
        SVD_INT(0x5000012, mediaItem, likedStateChanged, LikedStateChanged),
        SVD_INT(0x6000001, mediaItem, storeId, StoreId),
        SVD_INT(0x6000002, composer, storeId, StoreId),
        SVD_INT(0x6000003, genre, storeId, StoreId),
        SVD_INT(0x6000004, mediaItem, storePlaylistId, StorePlaylistId),
        SVD_INT(0x6000005, mediaItem, storefrontId, StorefrontId),
        SVD_INT(0x6000006, mediaItem, purchaseHistoryId, PurchaseHistoryId),
        SVD_INT(0x6000007, mediaItem, purchaseHistoryToken, PurchaseHistoryToken),
        SVD_STR(0x6000008, mediaItem, purchaseHistoryRedownloadParams,
                PurchaseHistoryRedownloadParams),
        SVD_INT(0x6000009, mediaItem, longtaleId, LongtaleId),
        SVD_STR(0x600000a, mediaItem, longtaleRedownloadParams, LongtaleRedownloadParams),
        SVD_INT(0x600000b, mediaItem, cloudStatus, CloudStatus),
        Row{0x600000c, nullptr, [](const Item& i) -> int64_t { return i.syncId(); }, nullptr,
            nullptr, [](const Item& i) { return i.syncId() != 0; }},
        SVD_INT(0x600000f, mediaItem, drmVersionsCode, DrmVersionsCode),
        SVD_INT(0x6000010, mediaItem, accountId, AccountId),
        SVD_INT(0x6000012, mediaItem, familyAccountId, FamilyAccountId),
        SVD_INT(0x6000013, mediaItem, storeProtectionType, StoreProtectionType),
        SVD_INT(0x6000014, mediaItem, drmVersionsCode, DrmVersionsCode),
        SVD_INT(0x6000015, mediaItem, drmPlatformIdCode, DrmPlatformIdCode),
        SVD_INT(0x6000016, mediaItem, drmKey1IdCode, DrmKey1IdCode),
        SVD_INT(0x6000017, mediaItem, drmKey2IdCode, DrmKey2IdCode),
        Row{0x6000018, nullptr,
            [](const Item& i) -> int64_t {
                // The flag comes from the date having been sent, not from its value. The presence
                // test asks the same question, so a present flag is 1 and an absent one reads 0.
                return i.mediaItem() && i.mediaItem()->hasPurchaseDateTime() ? 1 : 0;
            },
            nullptr, nullptr, SVD_PRESENT(mediaItem, PurchaseDateTime)},
        SVD_INT(0x6000019, mediaItem, releaseDateTime, ReleaseDateTime),
        SVD_STR(0x600001a, podcast, externalGuid, ExternalGuid),
        SVD_STR(0x600001b, podcast, feedUrl, FeedUrl),
        SVD_STR(0x600001c, mediaItem, chapterMetadataUrl, ChapterMetadataUrl),
        SVD_STR(0x600001d, mediaItem, storeXID, StoreXID),
        SVD_STR(0x600001e, mediaItem, storeAssetFlavor, StoreAssetFlavor),
        SVD_INT(0x600001f, mediaItem, cloudMatchedStatus, CloudMatchedStatus),
        SVD_STR(0x6000022, mediaItem, extrasUrl, ExtrasUrl),
        Row{0x6000026, assetSource, nullptr, nullptr, nullptr, assetSourcePresent},
        SVD_INT(0x6000028, mediaItem, needsReporting, NeedsReporting),
        SVD_INT(0x6000029, mediaItem, subscriptionStoreItemId, SubscriptionStoreItemId),
        SVD_INT(0x600002a, mediaItem, playbackEndpointType, PlaybackEndpointType),
        Row{0x6000030, nullptr,
            [](const Item& i) -> int64_t {
                const auto& m = i.mediaItem();
                // A message that does not mention the flag reads as 1, available, although
                // hasValue says false. A flag sent as false gives 0 and is present, so a caller
                // that skips hasValue sees 1 for an unknown state.
                return m && m->hasCloudAssetAvailable() ? int64_t(m->cloudAssetAvailable()) : 1;
            },
            nullptr, nullptr, SVD_PRESENT(mediaItem, CloudAssetAvailable)},
        Row{0x6000031, nullptr,
            [](const Item& i) -> int64_t {
                // Narrows the endpoint type of key 0x600002a to a flag: type 3 gives 1 and other
                // types give 0. Both keys share one presence test, so they are present or absent
                // together.
                return i.mediaItem() && i.mediaItem()->playbackEndpointType() == 3 ? 1 : 0;
            },
            nullptr, nullptr, SVD_PRESENT(mediaItem, PlaybackEndpointType)},
        SVD_INT(0x6000032, mediaItem, isInUsersLibrary, IsInUsersLibrary),
        SVD_INT(0x6000033, mediaItem, inUsersCloudLibrary, InUsersCloudLibrary),
        Row{0x6000034,
            [](const Item& i) -> Text { return i.album() ? i.album()->cloudId() : Text(); },
            nullptr, nullptr, nullptr, SVD_PRESENT(album, CloudId)},
        SVD_INT(0x6000035, mediaItem, cloudPlaybackEndpointType, CloudPlaybackEndpointType),
        SVD_STR(0x6000036, mediaItem, cloudUniversalLibraryId, CloudUniversalLibraryId),
        SVD_INT(0x7000001, movie, videoQuality, VideoQuality),
        SVD_INT(0x7000002, movie, rental, Rental),
        SVD_INT(0x7000003, movie, hasChapterData, HasChapterData),
        SVD_INT(0x7000004, tvShow, seasonNumber, SeasonNumber),
        SVD_STR_INT(0x7000005, tvShow, episodeId, EpisodeId),
        SVD_STR(0x7000006, tvShow, networkName, NetworkName),
        SVD_STR(0x7000007, movie, extendedContentName, ExtendedContentName),
        Row{0x7000008,
            [](const Item& i) -> Text { return i.movie() ? i.movie()->movieInfo() : Text(); },
            nullptr, nullptr, nullptr, SVD_PRESENT(movie, ExtendedContentName)},
        SVD_INT(0x7000009, movie, hasAlternateAudio, HasAlternateAudio),
        SVD_INT(0x700000a, movie, hasSubtitles, HasSubtitles),
        SVD_INT(0x700000b, movie, audioLanguage, AudioLanguage),
        SVD_INT(0x700000c, movie, audioTrackIndex, AudioTrackIndex),
        SVD_INT(0x700000d, movie, audioTrackId, AudioTrackId),
        SVD_INT(0x700000e, movie, subtitleLanguage, SubtitleLanguage),
        SVD_INT(0x700000f, movie, subtitleTrackIndex, SubtitleTrackIndex),
        SVD_INT(0x7000010, movie, rentalDuration, RentalDuration),
        SVD_INT(0x7000011, movie, rentalPlaybackDuration, RentalPlaybackDuration),
        SVD_INT(0x7000012, movie, rentalPlaybackStartedDateTime, RentalPlaybackStartedDateTime),
        SVD_INT(0x7000013, movie, rentalStartedDateTime, RentalStartedDateTime),
        Row{0x8000001, nullptr, nullptr, nullptr, chapterData,
            SVD_PRESENT(movie, FlattenedChapterData)},
        SVD_INT(0x9000002, song, lyricsChecksum, LyricsChecksum),
        SVD_STR(0xa000001, artist, name, Name),
        Row{0xa000002, seriesName, nullptr, nullptr, nullptr, seriesNamePresent},
        Row{0xa000003, albumArtistName, nullptr, nullptr, nullptr, albumArtistNamePresent},
        Row{0xa000004, albumName, nullptr, nullptr, nullptr, albumNamePresent},
        SVD_STR(0xa000005, composer, name, Name),
        SVD_STR(0xa000006, genre, name, Name),
        SVD_STR(0xa000007, artist, sortName, SortName),
        Row{0xa000008, seriesSortName, nullptr, nullptr, nullptr, seriesSortNamePresent},
        Row{0xa000009,
            [](const Item& i) -> Text {
                // Reads the album's artist alone; unlike albumArtistName, it has no branch for
                // podcasts.
                auto a = albumArtist(i);
                return a ? a->sortName() : Text();
            },
            nullptr, nullptr, nullptr,
            [](const Item& i) {
                // Follows the same path as the value function, so the key is present only where a
                // sort name can be read.
                auto a = albumArtist(i);
                return a && a->hasSortName();
            }},
        Row{0xa00000a, albumSortName, nullptr, nullptr, nullptr, albumSortNamePresent},
        SVD_STR(0xa00000b, composer, sortName, SortName),
        SVD_INT(0xa00000f, album, persistentId, PersistentId),
        SVD_INT(0xa000010, artist, persistentId, PersistentId),
        Row{0xa000011, nullptr,
            [](const Item& i) -> int64_t {
                // The pointer is kept in a local because albumArtist walks from item to album to
                // artist, and the link may be missing at either step; the result is then 0.
                auto a = albumArtist(i);
                return a ? a->persistentId() : 0;
            },
            nullptr, nullptr,
            [](const Item& i) {
                auto a = albumArtist(i);
                return a && a->hasPersistentId();
            }},
        SVD_INT(0xa000012, composer, persistentId, PersistentId),
        SVD_INT(0xa000013, genre, persistentId, PersistentId),
        SVD_INT(0xa000014, artist, storeId, StoreId),
        Row{0xa000015, nullptr,
            [](const Item& i) -> int64_t {
                // This is the store id of the album's artist. The track's own artist answers under
                // 0xa000014, and the two can differ on a compilation.
                auto a = albumArtist(i);
                return a ? a->storeId() : 0;
            },
            nullptr, nullptr,
            [](const Item& i) {
                auto a = albumArtist(i);
                return a && a->hasStoreId();
            }},
        SVD_STR(0xa000017, mediaItem, artworkId, ArtworkId),
        SVD_INT(0xa000019, album, userRating, UserRating),
        SVD_STR(0xa00001b, mediaItem, secondaryArtworkId, SecondaryArtworkId),
        SVD_INT(0xa00001c, mediaItem, secondaryArtworkSourceType, SecondaryArtworkSourceType),
    };
}

// Adds the keys that are known but have no value in a sync stream. Without these rows a request
// for one would be logged as a fault. Each key is tied to one kind of getter, so asking for it as
// another type is still logged. When a key gains a value in trackRows, it has to leave the lists
// here, or the table would hold it twice.
void addKnownWithoutValue(std::vector<Row>& rows) {
    for (uint32_t key :
         {0x2000007u, 0x2000016u, 0x200001cu, 0x200001du, 0x200001eu, 0x200001fu, 0x5000003u,
          0x6000025u, 0x600002cu, 0x600002du, 0x7000016u, 0x7000019u, 0x9000003u, 0xa000018u})
        rows.push_back(SVD_NO_STR(key));
    // Both ends are included, which makes 19 rows. They fill the gap between 0x1000001 and
    // 0x1000015, two keys that have values in trackRows.
    for (uint32_t key = 0x1000002; key <= 0x1000014; ++key)
        rows.push_back(SVD_NO_INT(key));
    // These keys lie scattered between ones that have values, so they are listed singly; a range
    // would run over keys such as 0x100001a.
    for (uint32_t key :
         {0x1000018u, 0x1000019u, 0x100001bu, 0x100001cu, 0x1000020u, 0x1000021u, 0x2000018u,
          0x2000019u, 0x2000020u, 0x2000021u, 0x5000002u, 0x500000au, 0x5000010u, 0x5000013u,
          0x600000du, 0x600000eu, 0x6000011u, 0x6000020u, 0x6000021u, 0x6000023u, 0x6000024u,
          0x600002bu, 0x600002eu, 0x600002fu, 0x7000014u, 0x7000015u, 0x7000017u, 0x7000018u,
          0x700001au, 0x700001cu, 0x700001du, 0x700001eu, 0x700001fu, 0x9000001u, 0x9000004u,
          0xa00000eu, 0xa000016u, 0xa00001au})
        rows.push_back(SVD_NO_INT(key));
    for (uint32_t key : {0x2000009u, 0x700001bu})
        rows.push_back(SVD_NO_DATA(key));
    // Known to the presence test alone.
    for (uint32_t key : {0x4000001u, 0x4000002u, 0x4000003u, 0x4000004u, 0x4000005u, 0xa00000du})
        rows.push_back(SVD_NEVER(key));
}

// The sort has to come after both groups are in, because the search in find relies on one
// ascending order over the whole table.
std::vector<Row> sortedRows() {
    auto rows = trackRows();
    addKnownWithoutValue(rows);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    return rows;
}

} // namespace

// Returns the row for a key, or null when the table has none. The pointer refers into the static
// table, so callers may keep it but do not own it.
const SVDProtoSyncTrackKeys::Row*
SVDProtoSyncTrackKeys::find(platform::medialib::SVImportPropertyKey key) {
    // Built on the first call and constant afterwards. The language makes this initialization
    // happen once even if several threads arrive together, so lookups need no lock.
    static const std::vector<Row> rows = sortedRows();
    auto it = std::lower_bound(rows.begin(), rows.end(), key,
                               [](const Row& row, uint32_t k) { return row.key < k; });
    // lower_bound stops at the first key that is not smaller, which may be a different one:
    // 0x1000022 lands on 0x2000001, and the equality test turns that into null. A key above
    // 0xa00001c reaches the end, which must be checked before the row is read.
    return it != rows.end() && it->key == key ? &*it : nullptr;
}

} // namespace songvaultd
