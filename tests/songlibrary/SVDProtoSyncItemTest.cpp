// The sync stream's items: every key of the track and playlist tables over a message with
// every field set and over one with none, then the rules that make a key present or not.
#include "platform/foundation/DevicePath.h"
#include "platform/log/LogSink.h"
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncDeleteImportItem.h"
#include "songlibrary/Daemon/Import/SVDProtoSyncTrackImportItem.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace platform::medialib;
using songvaultd::SVDProtoSyncContainerImportItem;
using songvaultd::SVDProtoSyncDeleteImportItem;
using songvaultd::SVDProtoSyncTrackImportItem;

namespace {

// Checks how sync messages answer the import session's property keys. Table rows pair a key with a
// setter and the expected answer; all setters are applied to one message, which is then asked for
// every key, and a bare message shows what each key gives without its field. Later tests cover
// presence rules, source identifiers, playlist members and unknown keys, and the last runs items
// through a real import session. The fixture gives each test a fresh library whose sync library is
// the one named here, and it collects fault-level log lines.
constexpr const char* kPhoneLibrary = "phone-library";

// Says which getters a key must answer. StrInt and IntFloat keys answer two of them from the same
// field.
enum class Kind { Int, Str, StrInt, IntFloat, Float, Data };

std::shared_ptr<QMPLibraryIdentifier> entry(const char* name, int64_t id) {
    auto e = std::make_shared<QMPLibraryIdentifier>();
    // A null name leaves the library name unset, which the tests use for entries that do not say
    // which library they belong to.
    if (name)
        e->setLibraryName(std::string(name));
    e->setLibraryId(id);
    return e;
}

std::shared_ptr<QMPObjectIdentifier>
identifier(std::vector<std::shared_ptr<QMPLibraryIdentifier>> entries) {
    // With no entries this still returns an identifier, only an empty one, so an item can be built
    // without any library id.
    auto id = std::make_shared<QMPObjectIdentifier>();
    for (auto& e : entries)
        id->addLibraryIdentifiers(std::move(e));
    return id;
}

// Creates the part on first use and returns the same object afterwards, so several rows can each
// set a field on one shared song or album.
template <class Part> Part& part(std::shared_ptr<Part>& slot) {
    if (!slot)
        slot = std::make_shared<Part>();
    return *slot;
}

// The parts of a media item, made on first use.
struct Track {
    QMPMediaItem item;
    std::shared_ptr<QMPSong> song;
    std::shared_ptr<QMPMovie> movie;
    std::shared_ptr<QMPTVShow> tvShow;
    std::shared_ptr<QMPPodcast> podcast;
    std::shared_ptr<QMPAlbum> album;
    std::shared_ptr<QMPArtist> artist, albumArtist, podcastArtist;
    std::shared_ptr<QMPComposer> composer;
    std::shared_ptr<QMPGenre> genre;
    std::shared_ptr<QMPPlaybackInfo> playback;
    std::shared_ptr<QMPSeries> podcastSeries;

    // Each makes the parts on its way.
    QMPSong& s() { return part(song); }
    QMPMovie& mv() { return part(movie); }
    QMPTVShow& tv() { return part(tvShow); }
    QMPPodcast& pc() { return part(podcast); }
    // The comma runs s() first, because message() attaches an album only to an existing song.
    // Without it a row that sets just an album field would produce a message with no album in it.
    QMPAlbum& al() { return s(), part(album); }
    QMPArtist& ar() { return s(), part(artist); }
    // Goes through al(), which goes through s(), so the song, album and album artist all exist by
    // the time a field is set.
    QMPArtist& aa() { return al(), part(albumArtist); }
    QMPComposer& co() { return s(), part(composer); }
    QMPGenre& ge() { return s(), part(genre); }
    QMPPlaybackInfo& pb() { return s(), part(playback); }
    QMPSeries& ps() { return pc(), part(podcastSeries); }
    QMPArtist& pa() { return pc(), part(podcastArtist); }

    // Links the separate parts into one message. The media item is copied, but the parts are
    // shared with this Track, so a later change to a part also shows in messages already built.
    // Parts that were never touched stay null and so are absent from the message.
    std::shared_ptr<QMPMediaItem> message() const {
        auto m = std::make_shared<QMPMediaItem>(item);
        if (song) {
            // The links are made here and not in the accessors, so rows may create the parts in
            // any order.
            song->setAlbum(album);
            song->setArtist(artist);
            song->setComposer(composer);
            song->setGenre(genre);
            song->setPlaybackInfo(playback);
        }
        if (album)
            album->setArtist(albumArtist);
        if (podcast) {
            // These replace whatever series and artist were set on the podcast directly, so tests
            // have to go through ps() and pa(). The movie and TV show have no such step, and
            // values set on them directly survive.
            podcast->setSeries(podcastSeries);
            podcast->setArtist(podcastArtist);
        }
        m->setSong(song);
        m->setMovie(movie);
        m->setTvShow(tvShow);
        m->setPodcast(podcast);
        return m;
    }
};

struct KeyCase {
    KeyCase(uint32_t key, Kind kind, std::function<void(Track&)> set, int64_t integer = 0,
            std::string text = {}, float real = 0)
        : key(key), kind(kind), set(std::move(set)), integer(integer), text(std::move(text)),
          real(real) {}
    uint32_t key;
    Kind kind;
    std::function<void(Track&)> set;
    // Left at 0 for Str, Float and Data rows, where expectAnswer() does not compare it.
    int64_t integer;
    // Also holds the expected bytes of Data rows.
    std::string text;
    float real;
};

std::string S(const char* text) {
    return text;
}

platform::Data bytes(std::initializer_list<uint8_t> b) {
    return platform::Data(b);
}

// Every row sets its own field to a value no other row uses, so a key that reads the wrong
// field answers the wrong value on the full message.
const std::vector<KeyCase>& trackCases() {
    // Some fields feed several keys: media type 2 answers 2 for 0x1000001 and 0x200000c but 1 for
    // 0x200000a. Rows that share a field set it to the same value, because all setters run on one
    // Track and a differing value would break the earlier row. A new row must keep to that.
    static const std::vector<KeyCase> cases = {
        {0x1000001, Kind::Int, [](Track& t) { t.item.setMediaType(2); }, 2},
        {0x1000015, Kind::Int, [](Track& t) { t.s().setDiscNumber(3); }, 3},
        {0x1000016, Kind::Int, [](Track& t) { t.s().setTrackNumber(-4); }, -4},
        {0x1000017, Kind::StrInt, [](Track& t) { t.tv().setEpisodeSortId(S("105")); }, 105, "105"},
        {0x100001a, Kind::Int, [](Track& t) { t.s().setExcludeFromShuffle(true); }, 1},
        {0x100001d, Kind::Int, [](Track& t) { t.item.setIsInUsersLibrary(true); }, 1},
        {0x100001e, Kind::Int, [](Track& t) { t.al().setCompilation(true); }, 1},
        {0x100001f, Kind::Int, [](Track& t) { t.item.setCreationDateTime(1LL << 40); }, 1LL << 40},
        {0x2000001, Kind::Str, [](Track& t) { t.item.setTitle(S("Title")); }, 0, "Title"},
        {0x2000002, Kind::Str, [](Track& t) { t.item.setSortTitle(S("Sort")); }, 0, "Sort"},
        {0x2000003, Kind::Int, [](Track& t) { t.al().setNumDiscs(6); }, 6},
        {0x2000004, Kind::Int, [](Track& t) { t.al().setNumTracks(7); }, 7},
        {0x2000005, Kind::IntFloat, [](Track& t) { t.item.setDuration(8000); }, 8000, "", 8000},
        {0x2000006, Kind::Int, [](Track& t) { t.item.setYear(1999); }, 1999},
        {0x2000008, Kind::Int, [](Track& t) { t.item.setFileSize(5LL << 33); }, 5LL << 33},
        {0x200000a, Kind::Int, [](Track& t) { t.item.setMediaType(2); }, 1},
        {0x200000b, Kind::Int, [](Track& t) { t.item.setModificationDateTime(11); }, 11},
        {0x200000c, Kind::Int, [](Track& t) { t.item.setMediaType(2); }, 2},
        {0x200000d, Kind::Int, [](Track& t) { t.item.setContentRating(12); }, 12},
        {0x200000e, Kind::Int, [](Track& t) { t.item.setContentRatingLevel(13); }, 13},
        {0x200000f, Kind::Int, [](Track& t) { t.item.setUserDisabled(true); }, 1},
        {0x2000010, Kind::Int, [](Track& t) { t.pb().setBeatsPerMinute(120); }, 120},
        {0x2000011, Kind::Int, [](Track& t) { t.s().setSavantId(14); }, 14},
        {0x2000012, Kind::Str, [](Track& t) { t.item.setComment(S("Comment")); }, 0, "Comment"},
        {0x2000013, Kind::Str, [](Track& t) { t.item.setGrouping(S("Grouping")); }, 0, "Grouping"},
        {0x2000014, Kind::Str, [](Track& t) { t.item.setShortDescription(S("Short")); }, 0, "Short"},
        {0x2000015, Kind::Str, [](Track& t) { t.item.setLongDescription(S("Long")); }, 0, "Long"},
        {0x2000017, Kind::Str, [](Track& t) { t.item.setCopyright(S("(c)")); }, 0, "(c)"},
        {0x200001a, Kind::Int, [](Track& t) { t.item.setFileKind(15); }, 15},
        {0x3000001, Kind::Int, [](Track& t) { t.s().setAudioFormat(16); }, 16},
        {0x3000002, Kind::Int, [](Track& t) { t.pb().setBitRate(256); }, 256},
        {0x3000003, Kind::Int, [](Track& t) { t.pb().setCodecType(17); }, 17},
        {0x3000004, Kind::Int, [](Track& t) { t.pb().setCodecSubType(18); }, 18},
        {0x3000005, Kind::Int, [](Track& t) { t.pb().setDataKind(19); }, 19},
        {0x3000006, Kind::Str, [](Track& t) { t.pb().setDataUrl(S("file:a")); }, 0, "file:a"},
        {0x3000007, Kind::Int, [](Track& t) { t.pb().setDurationInSamples(20); }, 20},
        {0x3000008, Kind::Str, [](Track& t) { t.pb().setEqPreset(S("Rock")); }, 0, "Rock"},
        {0x3000009, Kind::Str, [](Track& t) { t.pb().setPlaybackFormat(S("aac")); }, 0, "aac"},
        {0x300000a, Kind::Int, [](Track& t) { t.pb().setGaplessHeuristicCode(21); }, 21},
        {0x300000b, Kind::Int, [](Track& t) { t.pb().setGaplessHeuristicDelayCode(22); }, 22},
        {0x300000c, Kind::Int, [](Track& t) { t.pb().setGaplessEncodingDrainCode(23); }, 23},
        {0x300000d, Kind::Int, [](Track& t) { t.pb().setGaplessFrameResyncCode(24); }, 24},
        // The presence of the has-video field, not its value.
        {0x300000e, Kind::Int, [](Track& t) { t.s().setHasVideo(false); }, 1},
        {0x300000f, Kind::Int, [](Track& t) { t.pb().setRelativeVolume(-25); }, -25},
        {0x3000010, Kind::IntFloat, [](Track& t) { t.pb().setSampleRate(44100); }, 44100, "", 44100},
        {0x3000011, Kind::Float, [](Track& t) { t.pb().setStartTime(1.5f); }, 0, "", 1.5f},
        {0x3000012, Kind::Float, [](Track& t) { t.pb().setStopTime(2.5f); }, 0, "", 2.5f},
        {0x3000013, Kind::Int, [](Track& t) { t.pb().setVolumeNormalizationEnergy(26); }, 26},
        {0x3000014, Kind::Int, [](Track& t) { t.pb().setProgressionDirection(27); }, 27},
        {0x5000001, Kind::Int, [](Track& t) { t.s().setUserRating(80); }, 80},
        {0x5000004, Kind::Int, [](Track& t) { t.item.setPlayCount(28); }, 28},
        {0x5000005, Kind::Int, [](Track& t) { t.item.setPlayCountDelta(29); }, 29},
        {0x5000006, Kind::Int, [](Track& t) { t.item.setPlayCount(28); }, 1},
        {0x5000007, Kind::Int, [](Track& t) { t.item.setLastPlayedDateTime(30); }, 30},
        {0x5000008, Kind::Int, [](Track& t) { t.item.setLastSkippedDateTime(31); }, 31},
        {0x5000009, Kind::Int, [](Track& t) { t.item.setLastPlayedDateTime(30); }, 30},
        {0x500000b, Kind::Int, [](Track& t) { t.item.setSkipCount(32); }, 32},
        {0x500000c, Kind::Int, [](Track& t) { t.item.setSkipCountDelta(33); }, 33},
        {0x500000d, Kind::Int, [](Track& t) { t.item.setRememberBookmark(true); }, 1},
        {0x500000e, Kind::IntFloat, [](Track& t) { t.item.setBookmarkTimeMilliseconds(34); }, 34,
         "", 34},
        {0x500000f, Kind::Int, [](Track& t) { t.item.setHidden(true); }, 1},
        {0x5000011, Kind::Int, [](Track& t) { t.item.setLikedState(2); }, 2},
        {0x5000012, Kind::Int, [](Track& t) { t.item.setLikedStateChanged(true); }, 1},
        {0x6000001, Kind::Int, [](Track& t) { t.item.setStoreId(35); }, 35},
        {0x6000002, Kind::Int, [](Track& t) { t.co().setStoreId(36); }, 36},
        {0x6000003, Kind::Int, [](Track& t) { t.ge().setStoreId(37); }, 37},
        {0x6000004, Kind::Int, [](Track& t) { t.item.setStorePlaylistId(38); }, 38},
        {0x6000005, Kind::Int, [](Track& t) { t.item.setStorefrontId(39); }, 39},
        {0x6000006, Kind::Int, [](Track& t) { t.item.setPurchaseHistoryId(40); }, 40},
        {0x6000007, Kind::Int, [](Track& t) { t.item.setPurchaseHistoryToken(41); }, 41},
        {0x6000008, Kind::Str,
         [](Track& t) { t.item.setPurchaseHistoryRedownloadParams(S("ph=1")); }, 0, "ph=1"},
        {0x6000009, Kind::Int, [](Track& t) { t.item.setLongtaleId(42); }, 42},
        {0x600000a, Kind::Str, [](Track& t) { t.item.setLongtaleRedownloadParams(S("lt=1")); }, 0,
         "lt=1"},
        {0x600000b, Kind::Int, [](Track& t) { t.item.setCloudStatus(43); }, 43},
        // From the object identifier's entry for the syncing library.
        {0x600000c, Kind::Int, [](Track&) {}, 777},
        {0x600000f, Kind::Int, [](Track& t) { t.item.setDrmVersionsCode(44); }, 44},
        {0x6000010, Kind::Int, [](Track& t) { t.item.setAccountId(45); }, 45},
        {0x6000012, Kind::Int, [](Track& t) { t.item.setFamilyAccountId(46); }, 46},
        {0x6000013, Kind::Int, [](Track& t) { t.item.setStoreProtectionType(47); }, 47},
        {0x6000014, Kind::Int, [](Track& t) { t.item.setDrmVersionsCode(44); }, 44},
        {0x6000015, Kind::Int, [](Track& t) { t.item.setDrmPlatformIdCode(48); }, 48},
        {0x6000016, Kind::Int, [](Track& t) { t.item.setDrmKey1IdCode(49); }, 49},
        {0x6000017, Kind::Int, [](Track& t) { t.item.setDrmKey2IdCode(50); }, 50},
        {0x6000018, Kind::Int, [](Track& t) { t.item.setPurchaseDateTime(0); }, 1},
        {0x6000019, Kind::Int, [](Track& t) { t.item.setReleaseDateTime(51); }, 51},
        {0x600001a, Kind::Str, [](Track& t) { t.pc().setExternalGuid(S("guid")); }, 0, "guid"},
        {0x600001b, Kind::Str, [](Track& t) { t.pc().setFeedUrl(S("feed")); }, 0, "feed"},
        {0x600001c, Kind::Str, [](Track& t) { t.item.setChapterMetadataUrl(S("ch")); }, 0, "ch"},
        {0x600001d, Kind::Str, [](Track& t) { t.item.setStoreXID(S("xid")); }, 0, "xid"},
        {0x600001e, Kind::Str, [](Track& t) { t.item.setStoreAssetFlavor(S("hd")); }, 0, "hd"},
        {0x600001f, Kind::Int, [](Track& t) { t.item.setCloudMatchedStatus(52); }, 52},
        {0x6000022, Kind::Str, [](Track& t) { t.item.setExtrasUrl(S("extras")); }, 0, "extras"},
        {0x6000026, Kind::Str, [](Track& t) { t.item.setHasLocalAsset(true); }, 0, "local"},
        {0x6000028, Kind::Int, [](Track& t) { t.item.setNeedsReporting(true); }, 1},
        {0x6000029, Kind::Int, [](Track& t) { t.item.setSubscriptionStoreItemId(53); }, 53},
        {0x600002a, Kind::Int, [](Track& t) { t.item.setPlaybackEndpointType(3); }, 3},
        {0x6000030, Kind::Int, [](Track& t) { t.item.setCloudAssetAvailable(false); }, 0},
        {0x6000031, Kind::Int, [](Track& t) { t.item.setPlaybackEndpointType(3); }, 1},
        {0x6000032, Kind::Int, [](Track& t) { t.item.setIsInUsersLibrary(true); }, 1},
        {0x6000033, Kind::Int, [](Track& t) { t.item.setInUsersCloudLibrary(true); }, 1},
        {0x6000034, Kind::Str, [](Track& t) { t.al().setCloudId(S("a.cloud")); }, 0, "a.cloud"},
        {0x6000035, Kind::Int, [](Track& t) { t.item.setCloudPlaybackEndpointType(54); }, 54},
        {0x6000036, Kind::Str, [](Track& t) { t.item.setCloudUniversalLibraryId(S("u.1")); }, 0,
         "u.1"},
        {0x7000001, Kind::Int, [](Track& t) { t.mv().setVideoQuality(55); }, 55},
        {0x7000002, Kind::Int, [](Track& t) { t.mv().setRental(true); }, 1},
        {0x7000003, Kind::Int, [](Track& t) { t.mv().setHasChapterData(true); }, 1},
        {0x7000004, Kind::Int, [](Track& t) { t.tv().setSeasonNumber(56); }, 56},
        {0x7000005, Kind::StrInt, [](Track& t) { t.tv().setEpisodeId(S("57")); }, 57, "57"},
        {0x7000006, Kind::Str, [](Track& t) { t.tv().setNetworkName(S("Net")); }, 0, "Net"},
        {0x7000007, Kind::Str, [](Track& t) { t.mv().setExtendedContentName(S("Ext")); }, 0,
         "Ext"},
        // Present by the extended content name (the edge cases below).
        {0x7000008, Kind::Str,
         [](Track& t) {
             t.mv().setMovieInfo(S("Info"));
             // The same value as in the row for 0x7000007, so both rows hold on the full message
             // whichever runs last.
             t.mv().setExtendedContentName(S("Ext"));
         },
         0, "Info"},
        {0x7000009, Kind::Int, [](Track& t) { t.mv().setHasAlternateAudio(true); }, 1},
        {0x700000a, Kind::Int, [](Track& t) { t.mv().setHasSubtitles(true); }, 1},
        {0x700000b, Kind::Int, [](Track& t) { t.mv().setAudioLanguage(58); }, 58},
        {0x700000c, Kind::Int, [](Track& t) { t.mv().setAudioTrackIndex(59); }, 59},
        {0x700000d, Kind::Int, [](Track& t) { t.mv().setAudioTrackId(60); }, 60},
        {0x700000e, Kind::Int, [](Track& t) { t.mv().setSubtitleLanguage(61); }, 61},
        {0x700000f, Kind::Int, [](Track& t) { t.mv().setSubtitleTrackIndex(62); }, 62},
        {0x7000010, Kind::Int, [](Track& t) { t.mv().setRentalDuration(63); }, 63},
        {0x7000011, Kind::Int, [](Track& t) { t.mv().setRentalPlaybackDuration(64); }, 64},
        {0x7000012, Kind::Int, [](Track& t) { t.mv().setRentalPlaybackStartedDateTime(65); }, 65},
        {0x7000013, Kind::Int, [](Track& t) { t.mv().setRentalStartedDateTime(66); }, 66},
        {0x8000001, Kind::Data, [](Track& t) { t.mv().setFlattenedChapterData(bytes({1, 2, 3})); },
         3, "\x01\x02\x03"},
        {0x9000002, Kind::Int, [](Track& t) { t.s().setLyricsChecksum(67); }, 67},
        {0xa000001, Kind::Str, [](Track& t) { t.ar().setName(S("Artist")); }, 0, "Artist"},
        // With a podcast the podcast's series and artist name the show and the album artist.
        {0xa000002, Kind::Str, [](Track& t) { t.ps().setName(S("Series")); }, 0, "Series"},
        {0xa000003, Kind::Str, [](Track& t) { t.pa().setName(S("Host")); }, 0,
         "Host"},
        {0xa000004, Kind::Str, [](Track& t) { t.ps().setName(S("Series")); }, 0, "Series"},
        {0xa000005, Kind::Str, [](Track& t) { t.co().setName(S("Composer")); }, 0, "Composer"},
        {0xa000006, Kind::Str, [](Track& t) { t.ge().setName(S("Genre")); }, 0, "Genre"},
        {0xa000007, Kind::Str, [](Track& t) { t.ar().setSortName(S("ArtistS")); }, 0, "ArtistS"},
        {0xa000008, Kind::Str, [](Track& t) { t.ps().setSortName(S("SeriesS")); }, 0, "SeriesS"},
        {0xa000009, Kind::Str, [](Track& t) { t.aa().setSortName(S("AlbumArtistS")); }, 0,
         "AlbumArtistS"},
        {0xa00000a, Kind::Str, [](Track& t) { t.ps().setSortName(S("SeriesS")); }, 0, "SeriesS"},
        {0xa00000b, Kind::Str, [](Track& t) { t.co().setSortName(S("ComposerS")); }, 0,
         "ComposerS"},
        {0xa00000f, Kind::Int, [](Track& t) { t.al().setPersistentId(68); }, 68},
        {0xa000010, Kind::Int, [](Track& t) { t.ar().setPersistentId(69); }, 69},
        {0xa000011, Kind::Int, [](Track& t) { t.aa().setPersistentId(70); }, 70},
        {0xa000012, Kind::Int, [](Track& t) { t.co().setPersistentId(71); }, 71},
        {0xa000013, Kind::Int, [](Track& t) { t.ge().setPersistentId(72); }, 72},
        {0xa000014, Kind::Int, [](Track& t) { t.ar().setStoreId(73); }, 73},
        {0xa000015, Kind::Int, [](Track& t) { t.aa().setStoreId(74); }, 74},
        {0xa000017, Kind::Str, [](Track& t) { t.item.setArtworkId(S("art")); }, 0, "art"},
        {0xa000019, Kind::Int, [](Track& t) { t.al().setUserRating(75); }, 75},
        {0xa00001b, Kind::Str, [](Track& t) { t.item.setSecondaryArtworkId(S("art2")); }, 0,
         "art2"},
        {0xa00001c, Kind::Int, [](Track& t) { t.item.setSecondaryArtworkSourceType(76); }, 76},
    };
    return cases;
}

// Holds a library in a temporary folder and the fault messages logged during a test. Asking for an
// unknown key logs a fault and does not stop the process, so tests compare the collected lines to
// prove that a key was, or was not, known.
class SVDProtoSyncItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turned off before the library is opened; the explicit call below brings the database
        // into a valid state, and its error can be reported.
        SV3Tunestack::disableAutomaticDatabaseValidation();
        platform::setDeviceRoot(dir_.file("root"));
        library = SV3Tunestack::initWithPath(dir_.file("library.db"));
        platform::Error error;
        ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
        // From here on an identifier entry under this name counts as the syncing library's, which
        // is how items pick their sync id out of several entries.
        ASSERT_TRUE(library->setSyncLibraryID(kPhoneLibrary));
        // Installed last, so faults logged during setup are not held against the test.
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            // The sink may be called from other threads that log, so the list is guarded here and
            // in takeFaults().
            std::lock_guard<std::mutex> lock(mutex_);
            if (line.level == platform::log::kLevelFault)
                faults_.push_back(line.message);
        });
    }
    // The sink captures this fixture, so it has to go before the members are destroyed.
    void TearDown() override { platform::log::setTestSink({}); }

    // Empties the list as it returns it, so each check sees only the faults logged since the one
    // before.
    std::vector<std::string> takeFaults() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(faults_, {});
    }
    std::shared_ptr<QMPObjectIdentifier> synced(int64_t id) {
        return identifier({entry(kPhoneLibrary, id)});
    }
    // The default sync id 777 is what the row for 0x600000c expects; that row sets no field,
    // because its answer comes from the identifier.
    std::shared_ptr<SVDProtoSyncTrackImportItem> track(const Track& t, bool server = false,
                                                       int64_t syncId = 777) {
        return std::make_shared<SVDProtoSyncTrackImportItem>(library, synced(syncId), t.message(),
                                                             server);
    }
    // Returns the first column of the first row as an integer, so it also serves queries for a
    // single id. With no row the result is 0.
    int64_t count(const std::string& sql) {
        int64_t value = 0;
        library->databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
            auto result = c.executeQuery(sql);
            // Inside this lambda a failed ASSERT only leaves the lambda; count() then goes on and
            // returns 0.
            ASSERT_TRUE(result) << sql;
            result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool* stop) {
                value = row.int64ForColumn(0);
                *stop = true;
            });
        });
        return value;
    }
    // Runs the steps in one proto-sync session, committed.
    void inSession(const std::function<void(SV3ImportSession&)>& steps) {
        ASSERT_TRUE(library->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& c) {
            SV3ImportSession session(library, c, 1);
            EXPECT_TRUE(session.begin(1, false));
            steps(session);
            // The result of finish() decides the block's answer, so a session that cannot finish
            // also fails the transaction assertion.
            return session.finish();
        }));
    }

    // Declared first and therefore destroyed last, after the fixture has let go of the library
    // whose file lies in this folder.
    testsupport::TempDir dir_{"protosync-items"};
    std::shared_ptr<SV3Tunestack> library;
    std::mutex mutex_;
    std::vector<std::string> faults_;
};

// Checks that a key is present and that each getter for its kind gives the expected value. Only
// those getters are called, since one of the wrong type would log a fault and upset the fault
// check at the end of the tests.
void expectAnswer(const platform::medialib::SV3ImportItem& item, const KeyCase& c) {
    EXPECT_TRUE(item.hasValue(c.key));
    switch (c.kind) {
    case Kind::Str:
        EXPECT_EQ(item.getStringValue(c.key).string, c.text);
        EXPECT_TRUE(item.getStringValue(c.key).hasValue);
        break;
    case Kind::StrInt:
        EXPECT_EQ(item.getStringValue(c.key).string, c.text);
        EXPECT_EQ(item.getIntegerValue(c.key), c.integer);
        break;
    case Kind::Int:
        EXPECT_EQ(item.getIntegerValue(c.key), c.integer);
        break;
    case Kind::IntFloat:
        EXPECT_EQ(item.getIntegerValue(c.key), c.integer);
        EXPECT_FLOAT_EQ(item.getFloatValue(c.key), c.real);
        break;
    case Kind::Float:
        EXPECT_FLOAT_EQ(item.getFloatValue(c.key), c.real);
        break;
    case Kind::Data: {
        auto data = item.getDataValue(c.key);
        // Stops here when there is no data, as the next line dereferences it.
        ASSERT_TRUE(data);
        // Built from pointer and length, not as a C string: packed ids contain zero bytes that
        // would end the text early.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()),
                  c.text);
        break;
    }
    }
}

// The counterpart for a message without the field: the key is absent, and its getters give an
// empty string, 0 or no data. Two keys depart from this and are singled out by number below.
void expectNoAnswer(const platform::medialib::SV3ImportItem& item, const KeyCase& c) {
    EXPECT_FALSE(item.hasValue(c.key));
    switch (c.kind) {
    case Kind::Str:
    case Kind::StrInt:
        // The asset source of a track with nothing to say is present and empty.
        EXPECT_EQ(item.getStringValue(c.key).hasValue, c.key == 0x6000026);
        // The text is empty for every string key, even for the one whose value counts as present.
        EXPECT_EQ(item.getStringValue(c.key).string, "");
        if (c.kind == Kind::StrInt) {
            EXPECT_EQ(item.getIntegerValue(c.key), 0);
        }
        break;
    case Kind::Int:
    case Kind::IntFloat:
        // The cloud-asset flag answers 1 while the message does not carry it.
        EXPECT_EQ(item.getIntegerValue(c.key), c.key == 0x6000030 ? 1 : 0);
        break;
    case Kind::Float:
        EXPECT_EQ(item.getFloatValue(c.key), 0.0f);
        break;
    case Kind::Data:
        EXPECT_FALSE(item.getDataValue(c.key));
        break;
    }
}

// Three messages are asked for each key: one with all fields, one with none, and one with only
// that key's field. The first catches a key wired to the wrong field, the second a key that claims
// a value it lacks, and the third a key that depends on some other field as well.
TEST_F(SVDProtoSyncItemTest, EveryTrackKeyAnswersItsFieldAndNothingWithoutIt) {
    Track full;
    for (const auto& c : trackCases())
        c.set(full);
    auto all = track(full);
    // No identifier entries and a bare media item, so even the sync id key has nothing to answer
    // from.
    auto none = std::make_shared<SVDProtoSyncTrackImportItem>(
        library, identifier({}), std::make_shared<QMPMediaItem>(), false);
    for (const auto& c : trackCases()) {
        SCOPED_TRACE(testing::Message() << std::hex << "key 0x" << c.key);
        expectAnswer(*all, c);
        expectNoAnswer(*none, c);
        // The field alone is enough to make the key present.
        Track alone;
        c.set(alone);
        // The row for 0x600000c sets nothing and still passes, because track() supplies the sync
        // id 777.
        EXPECT_TRUE(track(alone)->hasValue(c.key));
    }
    // No fault may have been logged, so every key in the table is known both to hasValue() and to
    // the getter used for its kind.
    EXPECT_EQ(takeFaults(), std::vector<std::string>{});
}

// The playlist counterpart of Track; only the smart playlist info is a separate part, so only it
// needs linking in message().
struct Playlist {
    QMPPlaylist playlist;
    std::shared_ptr<QMPSmartPlaylistInfo> smart;
    QMPSmartPlaylistInfo& sm() { return part(smart); }
    std::shared_ptr<QMPPlaylist> message() const {
        // Works on a copy, so the playlist itself is left without the link and can be built from
        // again.
        auto p = std::make_shared<QMPPlaylist>(playlist);
        // Stays null until a row has called sm(), which makes every smart playlist key absent.
        p->setSmartPlaylistInfo(smart);
        return p;
    }
};

struct PlaylistCase {
    PlaylistCase(uint32_t key, Kind kind, std::function<void(Playlist&)> set, int64_t integer = 0,
                 std::string text = {})
        : key(key), kind(kind), set(std::move(set)), integer(integer), text(std::move(text)) {}
    uint32_t key;
    Kind kind;
    std::function<void(Playlist&)> set;
    int64_t integer;
    std::string text;
};

// Does the same as the fixture's synced(), but as a free function, so the static playlist table
// can use it outside a test.
std::shared_ptr<QMPObjectIdentifier> inPhoneLibrary(int64_t id) {
    return identifier({entry(kPhoneLibrary, id)});
}

// Lays the ids end to end as eight bytes each in the machine's own byte order, so {3, 1} becomes
// 16 bytes with the 3 first. This is the form in which a playlist hands over its member ids.
std::string packed(std::vector<int64_t> ids) {
    std::string text(ids.size() * sizeof(int64_t), '\0');
    std::memcpy(text.data(), ids.data(), text.size());
    return text;
}

const std::vector<PlaylistCase>& playlistCases() {
    using P = Playlist;
    // The two rows expecting 900 set nothing, since that id comes from the identifier the test
    // passes in. Playlist type 4 feeds two keys, giving 1 for 0xb000015 and 4 for 0xb000026. A
    // cloud update time of 0 still answers 1, because that key reports that the field is there and
    // not its value.
    static const std::vector<PlaylistCase> cases = {
        {0xb000001, Kind::Int, [](P&) {}, 900},
        {0xb000002, Kind::Int, [](P&) {}, 900},
        {0xb000003, Kind::Int, [](P& p) { p.playlist.setDistinguishedKind(3); }, 3},
        {0xb000004, Kind::Int, [](P& p) { p.playlist.setCreationDateTime(4); }, 4},
        {0xb000005, Kind::Int, [](P& p) { p.playlist.setModificationDateTime(5); }, 5},
        {0xb000006, Kind::Int, [](P& p) { p.playlist.setLastPlayedDateTime(6); }, 6},
        {0xb000008, Kind::Str, [](P& p) { p.playlist.setName(S("List")); }, 0, "List"},
        {0xb00000a, Kind::Str, [](P& p) { p.playlist.setPlaylistDescription(S("Desc")); }, 0,
         "Desc"},
        {0xb00000b, Kind::Int, [](P& p) { p.playlist.setOwner(true); }, 1},
        {0xb00000c, Kind::Int, [](P& p) { p.playlist.setEditable(true); }, 1},
        {0xb00000d, Kind::Int, [](P& p) { p.playlist.setPlayCount(13); }, 13},
        {0xb00000f, Kind::Int, [](P& p) { p.playlist.setLikedState(-2); }, -2},
        {0xb000010, Kind::Int, [](P& p) { p.playlist.setParentIdentifier(inPhoneLibrary(901)); },
         901},
        {0xb000013, Kind::Int, [](P& p) { p.playlist.setHidden(true); }, 1},
        // Unsigned fields are widened with zeros.
        {0xb000014, Kind::Int, [](P& p) { p.sm().setEvaluationOrder(0xfffffff0u); }, 0xfffffff0},
        {0xb000015, Kind::Int, [](P& p) { p.playlist.setType(4); }, 1},
        {0xb000016, Kind::Int, [](P& p) { p.sm().setDynamic(true); }, 1},
        {0xb000017, Kind::Int, [](P& p) { p.sm().setFiltered(true); }, 1},
        {0xb000018, Kind::Int, [](P& p) { p.sm().setSavant(true); }, 1},
        {0xb000019, Kind::Int, [](P& p) { p.sm().setEnabledItemsOnly(true); }, 1},
        {0xb00001a, Kind::Int, [](P& p) { p.sm().setLimited(true); }, 1},
        {0xb00001b, Kind::Int, [](P& p) { p.sm().setLimitKind(-27); }, -27},
        {0xb00001c, Kind::Int, [](P& p) { p.sm().setLimitOrder(28); }, 28},
        {0xb00001d, Kind::Int, [](P& p) { p.sm().setLimitValue(0x80000000u); }, 0x80000000},
        {0xb00001e, Kind::Int, [](P& p) { p.sm().setReverseLimitOrder(true); }, 1},
        {0xb00001f, Kind::Data,
         [](P& p) {
             p.sm().setSmartCriteria(bytes({9, 8}));
         },
         0, "\x09\x08"},
        {0xb000020, Kind::Int, [](P& p) { p.playlist.setStoreId(32); }, 32},
        {0xb000021, Kind::Int, [](P& p) { p.playlist.setSortType(5); },
         SV3Container::trackOrderFromProtocolSortType(5)},
        {0xb000022, Kind::Int, [](P& p) { p.playlist.setReversedSorting(true); }, 1},
        {0xb000025, Kind::Int, [](P& p) { p.playlist.setRemoteSourceType(37); }, 37},
        {0xb000026, Kind::Int, [](P& p) { p.playlist.setType(4); }, 4},
        {0xb000029, Kind::Str, [](P& p) { p.playlist.setCloudGlobalId(S("pl.g")); }, 0, "pl.g"},
        {0xb00002a, Kind::Str, [](P& p) { p.playlist.setSubscriberURL(S("sub")); }, 0, "sub"},
        {0xb00002b, Kind::Int, [](P& p) { p.playlist.setShared(true); }, 1},
        {0xb00002c, Kind::Int, [](P& p) { p.playlist.setVisible(true); }, 1},
        {0xb00002e, Kind::Int, [](P& p) { p.playlist.setAuthorStoreId(46); }, 46},
        {0xb00002f, Kind::Str, [](P& p) { p.playlist.setAuthorDisplayName(S("Au")); }, 0, "Au"},
        {0xb000030, Kind::Str, [](P& p) { p.playlist.setAuthorStoreURL(S("aurl")); }, 0, "aurl"},
        {0xb000031, Kind::Int, [](P& p) { p.playlist.setMinRefreshInterval(49); }, 49},
        {0xb000032, Kind::Int, [](P& p) { p.playlist.setCloudLastUpdateTime(0); }, 1},
        {0xb000033, Kind::Int, [](P& p) { p.playlist.setSubscriberCount(51); }, 51},
        {0xb000034, Kind::Int, [](P& p) { p.playlist.setSubscriberPlayCount(52); }, 52},
        {0xb000035, Kind::Int, [](P& p) { p.playlist.setSubscriberLikedCount(53); }, 53},
        {0xb000036, Kind::Int, [](P& p) { p.playlist.setCloudIsSubscribed(true); }, 1},
        {0xb000037, Kind::Int, [](P& p) { p.playlist.setCloudIsCuratorPlaylist(true); }, 1},
        {0xb000043, Kind::Str, [](P& p) { p.playlist.setExternalVendorIdentifier(S("v.id")); }, 0,
         "v.id"},
        {0xb000044, Kind::Str, [](P& p) { p.playlist.setExternalVendorDisplayName(S("V")); }, 0,
         "V"},
        {0xb000045, Kind::Str, [](P& p) { p.playlist.setExternalVendorTag(S("tag")); }, 0, "tag"},
        {0xb000046, Kind::Int, [](P& p) { p.playlist.setExternalVendorPlaylist(true); }, 1},
        {0xb000047, Kind::Int, [](P& p) { p.playlist.setCloudIsSharingDisabled(true); }, 1},
        {0xb000048, Kind::Str, [](P& p) { p.playlist.setCloudVersionHash(S("h")); }, 0, "h"},
        {0xb00004a, Kind::Str, [](P& p) { p.playlist.setArtworkId(S("part")); }, 0, "part"},
        {0xb00004b, Kind::Str, [](P& p) { p.playlist.setAuthorHandle(S("@a")); }, 0, "@a"},
        {0xb00004c, Kind::Str, [](P& p) { p.playlist.setCloudUniversalLibraryId(S("pu")); }, 0,
         "pu"},
        {0xc000001, Kind::Int,
         [](P& p) { p.playlist.setSavantSeedTrackIdentifier(inPhoneLibrary(902)); }, 902},
        {0xd000001, Kind::Data, [](P& p) { p.playlist.addItems(inPhoneLibrary(903)); }, 0,
         packed({903})},
        {0xd000002, Kind::Str, [](P& p) { p.playlist.setSecondaryArtworkId(S("p2")); }, 0, "p2"},
        {0xd000003, Kind::Int, [](P& p) { p.playlist.setSecondaryArtworkSourceType(61); }, 61},
    };
    return cases;
}

std::shared_ptr<QMPArtist> artistNamed(const char* name) {
    auto artist = std::make_shared<QMPArtist>();
    artist->setName(std::string(name));
    return artist;
}

// Lets playlist rows go through the same two checks as track rows. The setter is left null, which
// is fine only because those checks never call it.
KeyCase asKeyCase(const PlaylistCase& c) {
    return {c.key, c.kind, nullptr, c.integer, c.text};
}

TEST_F(SVDProtoSyncItemTest, EveryPlaylistKeyAnswersItsFieldAndNothingWithoutIt) {
    Playlist full;
    for (const auto& c : playlistCases())
        c.set(full);
    // 900 is the identifier the first two rows of the table expect back.
    SVDProtoSyncContainerImportItem all(library, inPhoneLibrary(900), full.message(), false);
    SVDProtoSyncContainerImportItem none(library, identifier({}), std::make_shared<QMPPlaylist>(),
                                         false);
    for (const auto& c : playlistCases()) {
        SCOPED_TRACE(testing::Message() << std::hex << "key 0x" << c.key);
        expectAnswer(all, asKeyCase(c));
        // Present without any field: the persistent id, the sync identifier, the source.
        const bool always = c.key == 0xb000001 || c.key == 0xb000002 || c.key == 0xb000025;
        // These three keys claim to be present even on a bare playlist, so expectNoAnswer() would
        // reject them; their value must then be 0.
        if (always) {
            EXPECT_TRUE(none.hasValue(c.key));
            EXPECT_EQ(none.getIntegerValue(c.key), 0);
        } else {
            expectNoAnswer(none, asKeyCase(c));
        }
    }
    // Its time has a value but is never present.
    EXPECT_FALSE(all.hasValue(0xb000028));
    // The key is asked only for a value above zero, since no fixed number is set for it anywhere
    // in the message.
    EXPECT_GT(all.getIntegerValue(0xb000028), 0);
    EXPECT_EQ(takeFaults(), std::vector<std::string>{});
}

// With no song in the message, the artist has to come from the movie, the TV show or the podcast,
// while keys that read the song stay absent.
TEST_F(SVDProtoSyncItemTest, AMediaItemWithoutASongTakesItsArtistFromItsOwnPart) {
    // The movie and TV show get their artist directly, but the podcast's goes through pa(), since
    // message() overwrites the artist held by a podcast.
    const struct {
        const char* name;
        std::function<void(Track&)> set;
    } cases[] = {
        {"movie", [](Track& t) { t.mv().setArtist(artistNamed("movie")); }},
        {"TV show", [](Track& t) { t.tv().setArtist(artistNamed("TV show")); }},
        {"podcast", [](Track& t) { t.pa().setName(S("podcast")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        c.set(t);
        auto message = t.message();
        SVDProtoSyncTrackImportItem item(library, inPhoneLibrary(1), message, false);
        EXPECT_EQ(item.getStringValue(0xa000001).string, c.name);
        // One key for each route through the song: disc number from the song itself, disc count
        // from the album, data URL from the playback info, name from the composer, and the user
        // rating.
        for (uint32_t key : {0x1000015u, 0x2000003u, 0x3000006u, 0xa000005u, 0x5000001u})
            EXPECT_FALSE(item.hasValue(key)) << std::hex << key;
    }
}

// Presence and value are separate answers. A server import with play count 5 still returns 5 from
// the getter while hasValue() says no, so code that reads a value without asking for presence
// first would take a number it was meant to leave alone.
TEST_F(SVDProtoSyncItemTest, PresenceFollowsTheMessageAndTheKindOfImport) {
    const struct {
        const char* name;
        std::function<void(Track&)> set;
        // Passed to the item as its server-import flag, which hides some keys without changing
        // their values.
        bool server;
        uint32_t key;
        bool present;
        int64_t value;
    } cases[] = {
        {"a TV episode's track number is its episode id",
         [](Track& t) { t.tv().setEpisodeId(S("12")); }, false, 0x1000016, true, 12},
        {"an episode id that is no number gives 0", [](Track& t) { t.tv().setEpisodeId(S("S01")); },
         false, 0x1000016, true, 0},
        {"no song and no episode id: no track number", [](Track& t) { t.mv(); }, false, 0x1000016,
         false, 0},
        {"a server import hides the play count", [](Track& t) { t.item.setPlayCount(5); }, true,
         0x5000004, false, 5},
        {"a server import hides the skip count", [](Track& t) { t.item.setSkipCount(6); }, true,
         0x500000b, false, 6},
        {"a server import keeps the play count's has-played",
         [](Track& t) { t.item.setPlayCount(5); }, true, 0x5000006, true, 1},
        {"a server import's liked state only when it changed",
         [](Track& t) { t.item.setLikedState(2); }, true, 0x5000011, false, 2},
        {"a server import's liked state said unchanged",
         [](Track& t) {
             t.item.setLikedState(2);
             // Setting the flag to false is a different message from not setting it, but both must
             // hide the liked state; only true shows it.
             t.item.setLikedStateChanged(false);
         },
         true, 0x5000011, false, 2},
        {"a server import's liked state that changed",
         [](Track& t) {
             t.item.setLikedState(2);
             // Both the state and a true changed flag are needed for a server import to show the
             // key.
             t.item.setLikedStateChanged(true);
         },
         true, 0x5000011, true, 2},
        {"a normal import's liked state", [](Track& t) { t.item.setLikedState(2); }, false,
         0x5000011, true, 2},
        {"the movie info is present by the extended content name",
         [](Track& t) { t.mv().setMovieInfo(S("Info")); }, false, 0x7000008, false, 0},
        {"no playback endpoint 3, not streamed",
         [](Track& t) { t.item.setPlaybackEndpointType(1); }, false, 0x6000031, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        c.set(t);
        auto item = track(t, c.server);
        // hasValue() is checked apart from the value below, because several rows expect a value on
        // a key that is absent.
        EXPECT_EQ(item->hasValue(c.key), c.present);
        // The movie info is a string: its value is there while it is not present.
        if (c.key == 0x7000008) {
            EXPECT_EQ(item->getStringValue(c.key).string, "Info");
        } else {
            EXPECT_EQ(item->getIntegerValue(c.key), c.value);
        }
    }
}

// The source is "local" for a local asset, "redownload" when there is something to fetch, and
// otherwise empty. Empty can still be present, which tells the session that there is no file; the
// key is absent only when the message says nothing on the matter or the import comes from a
// server.
TEST_F(SVDProtoSyncItemTest, TheAssetSourceSaysWhereTheFileComesFrom) {
    const struct {
        const char* name;
        std::function<void(Track&)> set;
        bool server;
        bool present;
        const char* source;
    } cases[] = {
        {"a local asset", [](Track& t) { t.item.setHasLocalAsset(true); }, false, true, "local"},
        {"no local asset and nothing to download", [](Track& t) { t.item.setHasLocalAsset(false); },
         false, true, ""},
        {"purchase-history download",
         [](Track& t) { t.item.setPurchaseHistoryRedownloadParams(S("p")); }, false, true,
         "redownload"},
        {"an empty download string", [](Track& t) { t.item.setLongtaleRedownloadParams(S("")); },
         false, true, ""},
        {"a subscription asset in the cloud",
         [](Track& t) {
             t.item.setSubscriptionStoreItemId(9);
             // A subscription id needs this flag at true to count as downloadable.
             t.item.setCloudAssetAvailable(true);
         },
         false, true, "redownload"},
        {"a subscription asset not in the cloud",
         [](Track& t) {
             t.item.setSubscriptionStoreItemId(9);
             // With the flag at false the key stays present but its source is empty; with the flag
             // missing, as in the next row, the key is absent.
             t.item.setCloudAssetAvailable(false);
         },
         false, true, ""},
        {"a subscription id alone", [](Track& t) { t.item.setSubscriptionStoreItemId(9); }, false,
         false, ""},
        {"a server import", [](Track& t) { t.item.setHasLocalAsset(true); }, true, false, "local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        c.set(t);
        auto item = track(t, c.server);
        // The server row shows why both checks are needed: its source reads "local" although the
        // key is absent.
        EXPECT_EQ(item->hasValue(0x6000026), c.present);
        EXPECT_EQ(item->getStringValue(0x6000026).string, c.source);
    }
}

// The podcast's series supplies the show and the album name when there is one. Otherwise the show
// comes from the TV series and the album name from the album.
TEST_F(SVDProtoSyncItemTest, SeriesAndAlbumNamesComeFromThePodcastFirst) {
    Track tv;
    // The series is set on the TV show itself, as Track has no accessor for it and message()
    // leaves that link alone.
    part(tv.tvShow).setSeries(std::make_shared<QMPSeries>());
    tv.tvShow->series()->setName(S("Show"));
    tv.tvShow->series()->setSortName(S("ShowS"));
    tv.al().setName(S("Album"));
    auto tvItem = track(tv);
    EXPECT_EQ(tvItem->getStringValue(0xa000002).string, "Show");
    EXPECT_EQ(tvItem->getStringValue(0xa000008).string, "ShowS");
    EXPECT_EQ(tvItem->getStringValue(0xa000004).string, "Album");
    // There is neither a podcast nor an album artist here, so nothing makes the key present.
    EXPECT_FALSE(tvItem->hasValue(0xa000003));

    Track podcast;
    podcast.ps().setName(S("Cast"));
    // The album is named as well, so the check below shows a choice between two names and not
    // merely a fallback.
    podcast.al().setName(S("Album"));
    podcast.aa().setName(S("Band"));
    auto podcastItem = track(podcast);
    EXPECT_EQ(podcastItem->getStringValue(0xa000004).string, "Cast");
    // The podcast carries no artist: the album's artist is still present, its name not used.
    EXPECT_TRUE(podcastItem->hasValue(0xa000003));
    EXPECT_EQ(podcastItem->getStringValue(0xa000003).string, "");
}

// A delete carries no media item, so the sync id is the one track key it can answer; everything
// else about it comes from its identifier entries.
TEST_F(SVDProtoSyncItemTest, ADeleteAnswersFromItsIdentifierAlone) {
    SVDProtoSyncDeleteImportItem item(
        library, identifier({entry(library->libraryUID().c_str(), 41), entry(kPhoneLibrary, 5)}));
    EXPECT_TRUE(item.hasValue(0x600000c));
    EXPECT_EQ(item.getIntegerValue(0x600000c), 5);
    // Walks the whole track table, so a key added there is checked on deletes too.
    for (const auto& c : trackCases())
        if (c.key != 0x600000c) {
            EXPECT_FALSE(item.hasValue(c.key)) << std::hex << c.key;
        }
    bool fromSync = false;
    // Seven fixed slots. The first takes the id from the entry named after this library's own UID,
    // here 41, and the second the syncing library's id, here 5. Slots with nothing to report hold
    // 0.
    EXPECT_EQ(item.getSourceIdentifiers(&fromSync), (std::vector<int64_t>{41, 5, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(fromSync);
    EXPECT_EQ(item.getDeduplicationPredicates().size(), 2u);
}

// The syncing library has two entries, 1 and 3, and the later one wins. The entries for another
// library and for no library leave no trace in the result.
TEST_F(SVDProtoSyncItemTest, SourceIdentifiersTakeTheLastEntryOfEachLibraryAndTheStoreIds) {
    Track t;
    t.item.setLongtaleId(8);
    t.item.setPurchaseHistoryId(9);
    SVDProtoSyncTrackImportItem item(library,
                                     identifier({entry(kPhoneLibrary, 1), entry("elsewhere", 2),
                                                 entry(kPhoneLibrary, 3), entry(nullptr, 4)}),
                                     t.message(), false);
    // The first slot is 0 because no entry names this library. The longtale id 8 lands in the
    // third slot and the purchase history id 9 in the fifth. The flag argument may be null when
    // the caller has no use for it.
    EXPECT_EQ(item.getSourceIdentifiers(nullptr), (std::vector<int64_t>{0, 3, 8, 0, 9, 0, 0}));
}

TEST_F(SVDProtoSyncItemTest, APlaylistKeepsItsKnownMembersInOrder) {
    Playlist p;
    p.playlist.addItems(inPhoneLibrary(3));
    // This member is known only to another library and has no id the sync could use, so it is
    // dropped and the remaining two close up.
    p.playlist.addItems(identifier({entry("elsewhere", 4)}));
    p.playlist.addItems(inPhoneLibrary(1));
    SVDProtoSyncContainerImportItem item(library, inPhoneLibrary(20), p.message(), false);
    EXPECT_EQ(item.trackSyncIds(), (std::vector<int64_t>{3, 1}));
    auto data = item.getDataValue(0xd000001);
    ASSERT_TRUE(data);
    // The data only points at bytes it does not own, so it has to be read while the item is still
    // there.
    EXPECT_FALSE(data->ownsCopy());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()),
              packed({3, 1}));

    Playlist empty;
    // Clearing marks the member list as set, though empty. The key is then present with zero
    // bytes, which differs from a playlist that never mentions its members, where the key is
    // absent.
    empty.playlist.clearItems();
    SVDProtoSyncContainerImportItem emptyItem(library, inPhoneLibrary(21), empty.message(), false);
    EXPECT_TRUE(emptyItem.hasValue(0xd000001));
    EXPECT_EQ(emptyItem.getDataValue(0xd000001)->length(), 0u);
}

// The only entry belongs to another library, so the playlist has no sync id. The sync identifier
// key then falls back to the persistent id once one has been assigned.
TEST_F(SVDProtoSyncItemTest, APlaylistWithoutASyncIdIsNamedByItsPersistentId) {
    SVDProtoSyncContainerImportItem item(library, identifier({entry("elsewhere", 4)}),
                                         std::make_shared<QMPPlaylist>(), false);
    // The item makes up no id of its own: it stays 0 until the setter is called.
    EXPECT_EQ(item.getPersistentID(), 0);
    item.setPersistentID(66);
    EXPECT_EQ(item.getIntegerValue(0xb000002), 66);
    EXPECT_EQ(item.getDeduplicationPredicates().size(), 2u);
}

// The text starts with the class name and address and lists every entry as [library : id], with
// <null> for an entry that has no library name.
TEST_F(SVDProtoSyncItemTest, DescriptionsNameTheClassAndEveryLibraryIdentifier) {
    Playlist p;
    p.playlist.setName(S("Mix"));
    auto id = identifier({entry(kPhoneLibrary, 7), entry(nullptr, 8)});
    SVDProtoSyncContainerImportItem playlist(library, id, p.message(), false);
    SVDProtoSyncDeleteImportItem gone(library, id);
    const std::string entries = " [phone-library : 7]  [<null> : 8] ";
    EXPECT_EQ(playlist.getDescription().rfind("<SVDProtoSyncContainerImportItem 0x", 0), 0u);
    EXPECT_NE(playlist.getDescription().find(" name='Mix'" + entries), std::string::npos);
    // A delete describes itself under the track item's name, so the log text alone does not tell
    // the two classes apart.
    EXPECT_EQ(gone.getDescription().rfind("<SVDProtoSyncTrackImportItem 0x", 0), 0u);
    EXPECT_NE(gone.getDescription().find(entries), std::string::npos);
}

// A key is known per getter: 0x2000006 is valid as an integer but unknown when asked for as a
// string. The wrong getter logs one fault and returns an empty answer, so the caller goes on as if
// the field were missing.
TEST_F(SVDProtoSyncItemTest, AnUnknownKeyAssertsAndAnswersNoValue) {
    Track t;
    t.item.setTitle(S("Title"));
    t.item.setYear(1999);
    auto tr = track(t);
    Playlist p;
    p.playlist.setName(S("List"));
    SVDProtoSyncContainerImportItem pl(library, inPhoneLibrary(9), p.message(), false);
    const struct {
        const char* name;
        // Kept as a function so that the call, and the fault it logs, happens inside the loop,
        // where takeFaults() can assign it to this row.
        std::function<bool()> answersNothing;
        const char* fault;
    } cases[] = {
        {"a track's integer key as a string",
         [&] { return !tr->getStringValue(0x2000006).hasValue; },
         "getStringValue called with unknown property key 2000006"},
        {"a track's string key as an integer", [&] { return tr->getIntegerValue(0x2000001) == 0; },
         "getIntegerValue called with unknown property key 2000001"},
        {"a track's integer key as a float", [&] { return tr->getFloatValue(0x2000006) == 0; },
         "getFloatValue called with unknown property key 2000006"},
        {"a track's string key as data", [&] { return !tr->getDataValue(0x2000001); },
         "getDataValue called with unknown property key 2000001"},
        {"an unlisted track key", [&] { return !tr->hasValue(0x20000ff); },
         "hasValue called with unknown property key 20000ff"},
        {"a playlist's integer key as a string",
         [&] { return !pl.getStringValue(0xb000003).hasValue; },
         "_getProtoStringValue called with unknown property key b000003"},
        {"any playlist key as a float", [&] { return pl.getFloatValue(0xb000008) == 0; },
         "getFloatValue called with unknown property key b000008"},
        {"an unlisted playlist key", [&] { return !pl.hasValue(0xb0000ff); },
         "hasValue called with unknown property key b0000ff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.answersNothing());
        // Exactly one fault is expected. Keys appear in hexadecimal without a 0x prefix, and the
        // playlist's string getter reports itself under an inner name.
        EXPECT_EQ(takeFaults(), std::vector<std::string>{c.fault});
    }
    // Keys known without a value, and keys of other classes, answer quietly.
    EXPECT_FALSE(tr->getStringValue(0x2000007).hasValue);
    EXPECT_EQ(tr->getIntegerValue(0x1000002), 0);
    EXPECT_FALSE(tr->getDataValue(0x2000009));
    EXPECT_FALSE(tr->hasValue(0x4000003));
    // A playlist key asked of a track is recognised as belonging to another class and answers
    // quietly, unlike 0x20000ff above, which no table lists.
    EXPECT_FALSE(tr->hasValue(0xb000008));
    EXPECT_FALSE(pl.hasValue(0x2000001));
    EXPECT_FALSE(pl.hasValue(0xb000009));
    EXPECT_EQ(pl.getIntegerValue(0xb000049), 0);
    // The calls above returned nothing, as the faulty ones did; only the empty fault list shows
    // that these keys were recognised.
    EXPECT_EQ(takeFaults(), std::vector<std::string>{});
}

// The session finds the library's entries by the items' predicates.
TEST_F(SVDProtoSyncItemTest, TheSessionMatchesTracksAndPlaylistsByTheirPredicates) {
    // Three tracks, each findable in its own way: 50 has a sync id equal to its persistent id, 60
    // has the differing sync id 61, and 70 has no sync id but the store id 700.
    library->databaseConnectionAllowingWrites(true, [](SV3DatabaseConnection& c) {
        for (const char* sql : {
                 "INSERT INTO item (item_pid, title) VALUES (50, 'A'), (60, 'B'), (70, 'C')",
                 "INSERT INTO item_store (item_pid, sync_id, store_item_id) VALUES (50, 50, 0), "
                 "(60, 61, 0), (70, 0, 700)",
             })
            ASSERT_TRUE(c.executeUpdate(sql)) << sql;
    });
    // An unnamed entry matches only when the sync id and the persistent id agree. Entry 50
    // therefore finds track 50, while entry 60 finds nothing, as track 60 is synced under 61.
    const struct {
        const char* name;
        std::shared_ptr<QMPObjectIdentifier> id;
        int64_t storeId;
        // Not null when the item should find a track; the check below uses that alone to expect
        // one renamed row or none.
        const char* renamed;
    } cases[] = {
        {"an unnamed entry whose sync id and persistent id agree", identifier({entry(nullptr, 50)}),
         0, "A"},
        {"an unnamed entry whose sync id differs", identifier({entry(nullptr, 60)}), 0, nullptr},
        {"the syncing library's entry", inPhoneLibrary(61), 0, "B"},
        {"a store id on a track without a sync id", identifier({}), 700, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.item.setTitle(S("Renamed"));
        // Set only when the row has a store id, so the other rows do not carry a store id of 0
        // into the matching.
        if (c.storeId) {
            t.item.setStoreId(c.storeId);
        }
        auto item =
            std::make_shared<SVDProtoSyncTrackImportItem>(library, c.id, t.message(), false);
        // The update reports success even in the row that matches no track, so only the count
        // below tells whether one was found.
        inSession([&](SV3ImportSession& s) { EXPECT_TRUE(s.updateTrack(item, true)); });
        // Counts over the whole table, so an update that hit more than one track would fail as
        // well.
        EXPECT_EQ(count("SELECT COUNT(*) FROM item WHERE title = 'Renamed'"), c.renamed ? 1 : 0);
        library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& conn) {
            // Puts the original titles back; a track left as 'Renamed' would be counted again in
            // the next case.
            conn.executeUpdate("UPDATE item SET title = CASE item_pid WHEN 50 THEN 'A' WHEN 60 "
                               "THEN 'B' ELSE 'C' END");
        });
    }

    Playlist p;
    p.playlist.setName(S("Mix"));
    p.playlist.addItems(inPhoneLibrary(50));
    // No track has the sync id 999, so this member cannot be resolved. It sits in the middle on
    // purpose, to show whether it leaves a gap.
    p.playlist.addItems(inPhoneLibrary(999));
    p.playlist.addItems(inPhoneLibrary(61));
    auto playlist = std::make_shared<SVDProtoSyncContainerImportItem>(library, inPhoneLibrary(30),
                                                                      p.message(), false);
    inSession([&](SV3ImportSession& s) { EXPECT_TRUE(s.addContainer(playlist)); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM container WHERE sync_id = 30 AND name = 'Mix'"), 1);
    // Members are stored by persistent id, with positions counted from 0.
    EXPECT_EQ(count("SELECT item_pid FROM container_item WHERE position = 0"), 50);
    // The sync id 61 resolved to track 60, which takes position 1 directly after the first; the
    // unknown member used up no position.
    EXPECT_EQ(count("SELECT item_pid FROM container_item WHERE position = 1"), 60);
    // The session asks the items for keys of its own choosing, so this also shows that it met none
    // they do not know.
    EXPECT_EQ(takeFaults(), std::vector<std::string>{});
}

} // namespace
