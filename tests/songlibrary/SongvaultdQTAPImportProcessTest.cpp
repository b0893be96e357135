// The QTAP payload imports (sources 1, 2, 3 and 8) through the daemon: payload files written
// into the media tree, their lists sent by songvaultctl, and the library's rows read back.
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3QTAPPayloadWriter.h"
#include "platform/medialib/SVParsedSmartInfo.h"
#include "platform/qtap/QTAPCode.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <algorithm>
#include <fstream>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::medialib::SV3QTAPPayloadWriter;
using platform::medialib::SV3QTAPProperty;
using platform::QTAP::QTAPCode;
using Properties = std::vector<SV3QTAPProperty>;

constexpr const char* kPayloads = "/private/var/mobile/Media/Payloads/";
const char* kFailedLocally = "import I1 error local the daemon answered failure without an error";

struct Track {
    int64_t id;
    std::string title;
    Properties extra = {};
    std::string flavorFormat = ""; // one 'aeif' flavor with this format when set
};

struct Playlist {
    int64_t id;
    std::string name;
    int64_t kind;
    std::vector<int64_t> trackIds = {};
    bool smart = false;
    int64_t seed = 0; // an 'aeGS' listing with this 'miid' when set
};

// A song, its id as its purchase history, Hearthcast and cloud-library id.
Properties trackProperties(const Track& track) {
    Properties properties = {{0x2000001, track.title},
                             {0x1000001, int64_t(1)},
                             {0x6000006, track.id},
                             {0x600000D, track.id},
                             {0x6000009, track.id}};
    properties.insert(properties.end(), track.extra.begin(), track.extra.end());
    return properties;
}

void writeTrackEntry(SV3QTAPPayloadWriter& payload, const Track& track) {
    payload.addEntry(trackProperties(track), {}, true);
    payload.writer().writeInteger(QTAPCode("mavl"), 1, 1);
    if (!track.flavorFormat.empty()) {
        payload.writer().beginContainer(QTAPCode("aefl"));
        payload.writer().beginContainer(QTAPCode("aeif"));
        payload.writer().writeString(QTAPCode("asfm"), track.flavorFormat);
        payload.writer().endContainer();
        payload.writer().endContainer();
    }
    payload.writer().endContainer();
}

platform::Data trackPayload(const std::vector<Track>& tracks, uint8_t updateType = 1,
                            const std::vector<int64_t>& deleted = {}) {
    SV3QTAPPayloadWriter payload;
    payload.beginSection(QTAPCode("adbs"), updateType, uint32_t(tracks.size()));
    payload.beginListing();
    for (const auto& track : tracks)
        writeTrackEntry(payload, track);
    payload.endListing();
    if (!deleted.empty())
        payload.addDeletions(deleted);
    payload.endSection();
    return payload.takeData();
}

platform::Data smartProperties() {
    platform::medialib::SVParsedSmartInfo info;
    info.dynamic = true;
    info.limitValue = 25;
    uint8_t bytes[platform::medialib::SVSmartInfoLength];
    platform::medialib::SVSmartInfoToData(info, bytes);
    platform::Dictionary properties{
        {"smartInfo", platform::Value(platform::Data(std::begin(bytes), std::end(bytes)))}};
    return *platform::writeBinaryPropertyList(platform::Value(std::move(properties)));
}

platform::Data playlistPayload(const std::vector<Playlist>& playlists,
                               const std::vector<int64_t>& deleted = {}) {
    SV3QTAPPayloadWriter payload;
    payload.beginSection(QTAPCode("aply"), 1, uint32_t(playlists.size()));
    payload.beginListing();
    for (const auto& playlist : playlists) {
        payload.addEntry(Properties{{0xB000001, playlist.id},
                                    {0xB000008, playlist.name},
                                    {0xB000038, playlist.kind}},
                         playlist.trackIds, true);
        if (playlist.smart)
            payload.writer().writeLeaf(QTAPCode("aePD"), smartProperties());
        if (playlist.seed != 0) {
            payload.writer().beginContainer(QTAPCode("aeGS"));
            payload.writer().writeInteger(QTAPCode("miid"), uint64_t(playlist.seed), 8);
            payload.writer().endContainer();
        }
        payload.writer().endContainer();
    }
    payload.endListing();
    if (!deleted.empty())
        payload.addDeletions(deleted);
    payload.endSection();
    return payload.takeData();
}

const std::vector<Track> kThreeTracks = {{11, "One"}, {12, "Two"}, {13, "Three"}};

class SongvaultdQTAPImportProcessTest : public SongvaultdProcessFixture {
protected:
    // A device path beneath the payload folder, its file written with the bytes.
    std::string payload(const std::string& name, const platform::Data& bytes) {
        return writeFile(std::string(kPayloads) + name, bytes);
    }
    std::string writeFile(const std::string& devicePath, const platform::Data& bytes) {
        std::filesystem::create_directories(std::filesystem::path(host(devicePath)).parent_path());
        std::ofstream(host(devicePath), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return devicePath;
    }
    Lines import(int source, Lines options, const std::string& library = kLibrary) {
        Lines args = {"import", std::to_string(source), library};
        args.insert(args.end(), options.begin(), options.end());
        return steps(kAllowed, args);
    }
    std::vector<std::string> rows(const std::string& sql, const std::string& library = kLibrary) {
        return column(library, sql);
    }
    std::string count(const std::string& table) {
        auto values = rows("SELECT COUNT(*) FROM " + table);
        return values.empty() ? "none" : values.front();
    }
    static std::string outcome(const Lines& lines) { return lines.empty() ? "" : lines.back(); }
    static Lines progress(const Lines& lines) {
        Lines out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out), [](const std::string& l) {
            return l.find(" progress ") != std::string::npos;
        });
        return out;
    }
    bool logged(const std::string& text) const {
        return daemonLog().find(text) != std::string::npos;
    }
};

TEST_F(SongvaultdQTAPImportProcessTest, EverySourceImportsATrackFileAndLogsItsSummary) {
    struct Case {
        int source;
        const char* summary;
        Lines progress;
    };
    const Case cases[] = {
        {1,
         "[SVPurchaseHistoryImportOperation] Purchase history import operation cancelled=0 "
         "success=1.",
         {"I1 progress 0.5", "I1 progress 1"}},
        {2,
         "[SVPairwiseImportOperation] Match import operation cancelled=0 success=1.",
         {"I1 progress 0.5", "I1 progress 1"}},
        // Hearthcast reports 1 once more at its end, whatever happened.
        {3,
         "[SVHearthcastImportOperation] Hearthcast import operation cancelled=0 success=1.",
         {"I1 progress 0.5", "I1 progress 1", "I1 progress 1"}},
        {8,
         "[SVDSubscriptionImportOperation] Subscription import operation cancelled=0 "
         "success=1.",
         {"I1 progress 0.5", "I1 progress 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string library =
            "/private/var/mobile/Media/Songvault/Source" + std::to_string(c.source) + ".db";
        const auto file = payload("tracks.qtap", trackPayload({{21, "A"}, {22, "B"}}));
        const Lines lines = import(c.source, {"tracks=" + file}, library);
        EXPECT_EQ(outcome(lines), "import I1 ok") << testing::PrintToString(lines) << daemonLog();
        EXPECT_EQ(progress(lines), c.progress);
        EXPECT_EQ(rows("SELECT title FROM item ORDER BY title", library), (Lines{"A", "B"}));
        EXPECT_TRUE(logged(c.summary)) << daemonLog();
    }
}

TEST_F(SongvaultdQTAPImportProcessTest, APurchaseHistoryLibraryLandsWithItsTrackLists) {
    std::vector<Track> tracks = kThreeTracks;
    // Converted values land where the payload carries the key at all.
    tracks[0].extra = {{0x100001F, int64_t(978307201)}, {0x1000015, int64_t(0)}};
    tracks[1].extra = {{0x200001A, int64_t(0)}};
    tracks[1].flavorFormat = "m4b";
    const auto trackFile = payload("tracks.qtap", trackPayload(tracks));
    const auto playlistFile = payload(
        "playlists.qtap",
        playlistPayload({{31, "Smart", 2, {13, 11}, true}, {32, "Seeded", 3, {12}, false, 12}}));
    const Lines lines =
        import(1, {"tracks=" + trackFile, "playlists=" + playlistFile, "video-quality=1"});
    ASSERT_EQ(outcome(lines), "import I1 ok") << testing::PrintToString(lines) << daemonLog();

    EXPECT_EQ(rows("SELECT title || ' ' || disc_number || ' ' || date_created || ' ' || "
                   "location_kind FROM item ORDER BY title"),
              (Lines{"One 1 1 0", "Three 0 0 0", "Two 0 0 49"}));
    EXPECT_EQ(rows("SELECT name || ' ' || smart_is_dynamic || ' ' || smart_limit_value || ' ' || "
                   "smart_is_genius FROM container ORDER BY name"),
              (Lines{"Seeded 0 0 1", "Smart 1 25 0"}));
    EXPECT_EQ(rows("SELECT c.name || ':' || i.title FROM container_item ci JOIN container c ON "
                   "c.container_pid = ci.container_pid JOIN item i ON i.item_pid = ci.item_pid "
                   "ORDER BY c.name, ci.position"),
              (Lines{"Seeded:Two", "Smart:Three", "Smart:One"}));
    EXPECT_EQ(progress(lines).size(), 5u);
}

TEST_F(SongvaultdQTAPImportProcessTest, ListsThatNameNothingReadableSucceedWithoutWriting) {
    const auto real = payload("real.qtap", trackPayload(kThreeTracks));
    std::filesystem::create_symlink(host(real), host(std::string(kPayloads) + "link.qtap"));
    std::filesystem::create_directories(host("/private/var/mobile/Media/Elsewhere"));
    std::filesystem::copy_file(host(real), host("/private/var/mobile/Media/Elsewhere/real.qtap"));
    std::filesystem::create_directory_symlink(host("/private/var/mobile/Media/Elsewhere"),
                                              host(std::string(kPayloads) + "folder"));
    const auto outside =
        writeFile("/private/var/mobile/Outside/tracks.qtap", trackPayload(kThreeTracks));
    const auto empty = payload("empty.qtap", {});
    struct Case {
        const char* what;
        std::string list;
    };
    const Case cases[] = {
        {"an empty list", ""},
        {"an empty file", empty},
        {"a missing file", std::string(kPayloads) + "missing.qtap"},
        {"a link to a payload", std::string(kPayloads) + "link.qtap"},
        {"a payload through a linked folder", std::string(kPayloads) + "folder/real.qtap"},
        {"a payload outside the media root", outside},
        {"a way out with ..", std::string(kPayloads) + "../../Outside/tracks.qtap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines lines = import(2, {"tracks=" + c.list});
        EXPECT_EQ(outcome(lines), "import I1 ok") << testing::PrintToString(lines);
        EXPECT_EQ(count("item"), "0");
        EXPECT_TRUE(progress(lines).empty());
    }
    EXPECT_TRUE(logged("is not a regular file beneath the media root")) << daemonLog();
}

TEST_F(SongvaultdQTAPImportProcessTest, PayloadsThatCannotBeImportedLeaveTheLibraryAlone) {
    const auto tracks = payload("tracks.qtap", trackPayload(kThreeTracks));
    auto cut = trackPayload(kThreeTracks);
    cut.resize(cut.size() - 3);
    const auto truncated = payload("truncated.qtap", cut);
    const auto playlists = payload("playlists.qtap", playlistPayload({{31, "P", 1, {11}}}));
    const auto notAList = payload("not-a-list.txt", platform::Data{'n', 'o', 'p', 'e'});
    struct Case {
        const char* what;
        int source;
        Lines options;
        std::string outcome;
    };
    const Case cases[] = {
        {"a track list that is no property list",
         8,
         {"track-data=" + host(notAList), "playlists=" + playlists},
         kFailedLocally},
        {"a truncated payload after a good one",
         1,
         {"tracks=" + tracks + "," + truncated},
         kFailedLocally},
        {"purchase history without track data",
         1,
         {"playlists=" + playlists},
         "import I1 error 500 Attempted to start purchase history import operation without "
         "QTAP payload."},
        {"matched library without data",
         2,
         {},
         "import I1 error 500 Attempted to start match import operation without QTAP payload "
         "data."},
        {"subscription without data",
         8,
         {},
         "import I1 error 500 Attempted to start subscription import operation without QTAP "
         "payload data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(import(c.source, c.options)), c.outcome) << daemonLog();
        EXPECT_EQ(count("item"), "0");
        EXPECT_EQ(count("container"), "0");
    }
}

// Purchase history finds tracks by their payload id, Hearthcast playlists by theirs.
TEST_F(SongvaultdQTAPImportProcessTest, DeletionListingsAndFullUpdatesRemoveWhatTheySay) {
    const auto tracks = payload("tracks.qtap", trackPayload(kThreeTracks));
    const auto lists = payload("lists.qtap", playlistPayload({{31, "Keep", 1}, {32, "Drop", 1}}));
    ASSERT_EQ(outcome(import(1, {"tracks=" + tracks})), "import I1 ok") << daemonLog();
    ASSERT_EQ(outcome(import(3, {"playlists=" + lists})), "import I1 ok") << daemonLog();

    // Deletions alone: the rows go, the progress does not move.
    const auto deleteTrack = payload("delete-tracks.qtap", trackPayload({}, 1, {12}));
    const auto deleteList = payload("delete-lists.qtap", playlistPayload({}, {32}));
    const Lines deletedTrack = import(1, {"tracks=" + deleteTrack});
    EXPECT_EQ(outcome(deletedTrack), "import I1 ok") << daemonLog();
    EXPECT_TRUE(progress(deletedTrack).empty()) << testing::PrintToString(deletedTrack);
    const Lines deletedList = import(3, {"playlists=" + deleteList});
    EXPECT_EQ(progress(deletedList), Lines{"I1 progress 1"});
    EXPECT_EQ(rows("SELECT title FROM item ORDER BY title"), (Lines{"One", "Three"}));
    EXPECT_EQ(rows("SELECT name FROM container"), Lines{"Keep"});

    // Update type 0 is a full update: what the payload does not list goes too.
    const auto full = payload("full.qtap", trackPayload({{13, "Three again"}}, 0));
    EXPECT_EQ(outcome(import(1, {"tracks=" + full})), "import I1 ok") << daemonLog();
    EXPECT_EQ(rows("SELECT title FROM item"), Lines{"Three again"});
}

TEST_F(SongvaultdQTAPImportProcessTest, PlaylistTrackIdsOfFourAndEightBytesFindTheirTracks) {
    SV3QTAPPayloadWriter lists;
    lists.beginSection(QTAPCode("aply"), 1, 1);
    lists.beginListing();
    lists.addEntry(Properties{{0xB000008, std::string("Widths")}, {0xB000038, int64_t(1)}}, {},
                   true);
    auto& writer = lists.writer();
    writer.beginContainer(QTAPCode("apso"));
    writer.writeInteger(QTAPCode("miid"), 13, 4);
    writer.writeInteger(QTAPCode("mild"), 11, 8);
    writer.writeInteger(QTAPCode("aeAi"), 12, 2); // no width of an id: 0, found nowhere
    writer.endContainer();
    writer.endContainer();
    lists.endListing();
    lists.endSection();
    const auto tracks = payload("tracks.qtap", trackPayload(kThreeTracks));
    const auto playlists = payload("widths.qtap", lists.takeData());
    ASSERT_EQ(outcome(import(1, {"tracks=" + tracks, "playlists=" + playlists})), "import I1 ok")
        << daemonLog();
    EXPECT_EQ(rows("SELECT i.title FROM container_item ci JOIN item i ON i.item_pid = ci.item_pid "
                   "ORDER BY ci.position"),
              (Lines{"Three", "One"}));
    EXPECT_TRUE(logged("Invalid item ID length (2) during import session"));
}

TEST_F(SongvaultdQTAPImportProcessTest, ChapterListingsAreReadOnlyFromSmallFilesInsideTheRoot) {
    platform::Dictionary chapters{
        {"chapters", platform::Value(platform::Array{
                         platform::Value(platform::Dictionary{{"start-time", platform::Value(0)}}),
                         platform::Value(platform::Dictionary{
                             {"start-time", platform::Value(int64_t(90))}})})}};
    const auto listing = *platform::writeBinaryPropertyList(platform::Value(chapters));
    const auto inside = payload("chapters.plist", listing);
    const auto outside = writeFile("/private/var/mobile/Outside/chapters.plist", listing);
    std::filesystem::create_symlink(host(inside), host(std::string(kPayloads) + "chapters-link"));
    auto large = listing;
    large.resize(size_t(1 << 20) + 1, 0);
    const auto oversize = payload("large.plist", large);
    // Each entry also carries chapter data of its own: the answer when the listing is not read.
    const SV3QTAPProperty base{0x8000001, std::vector<uint8_t>{'b', 'a', 's', 'e'}};
    auto url = [&](const std::string& target) { return Properties{base, {0x600001C, target}}; };
    std::vector<Track> tracks = {
        {1, "inside", url("file://" + inside)},
        {2, "outside", url("file://" + outside)},
        {3, "link", url("file://" + std::string(kPayloads) + "chapters-link")},
        {4, "oversize", url("file://" + oversize)},
        {5, "not a file URL", url("http://127.0.0.1/chapters")},
    };
    const auto file = payload("tracks.qtap", trackPayload(tracks));
    ASSERT_EQ(outcome(import(1, {"tracks=" + file})), "import I1 ok") << daemonLog();
    EXPECT_EQ(rows("SELECT title || ' ' || ifnull(hex(chapter_data), 'none') FROM item ORDER BY "
                   "title"),
              (Lines{"inside 000000020000000000015F90", "link 62617365", "not a file URL 62617365",
                     "outside 62617365", "oversize 62617365"}));
}

} // namespace
} // namespace svdtest
