// Downloaded assets (database operation type 8) through the running daemon: files placed under
// the library's folder, rows made and read with SQLite.
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <filesystem>
#include <fstream>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Sends downloaded assets to the running daemon as one operation and checks what lands in the
// library's tables, in its Artwork folder and in the daemon's log. A test inserts tracks and
// artwork tokens with plain SQL, places the files, joins the words of its assets into one list and
// hands it to process(), which adds the library path and the track source. The rows are read back
// with SQL, while logged() counts messages about skipped input. SetUp must validate the library
// first, because the inserts rely on the schema this brings.
constexpr const char* kFolder = "/private/var/mobile/Media/Songvault/";
// Expected when the operation ends in failure with no error attached, so the answer can't tell
// which asset failed.
constexpr const char* kFailed =
    "operation error local the daemon answered failure without an error";

class SongvaultdDownloadedAssetsProcessTest : public SongvaultdProcessFixture {
protected:
    void SetUp() override {
        SongvaultdProcessFixture::SetUp();
        ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    }
    // A track with its item_extra row.
    void addTrack(int id, const std::string& itemColumns = "", const std::string& itemValues = "",
                  const std::string& extraColumns = "", const std::string& extraValues = "") {
        // The extra columns and values are pasted straight after the id, so each string must be
        // empty or begin with a comma, as in ", media_type" with ", 512". Columns and values have
        // to pair up in the same order.
        ASSERT_EQ(exec(kLibrary, "INSERT INTO item (item_pid" + itemColumns + ") VALUES (" +
                                     std::to_string(id) + itemValues +
                                     "); INSERT INTO item_extra (item_pid" + extraColumns +
                                     ") VALUES (" + std::to_string(id) + extraValues + ");"),
                  "");
    }
    void addToken(const std::string& token, int entity, int entityType, int artworkType,
                  int source) {
        // No columns are named, so the five values must follow the column order of artwork_token.
        // The token is pasted between quotes unescaped and may not contain one itself.
        ASSERT_EQ(exec(kLibrary, "INSERT INTO artwork_token VALUES ('" + token + "', " +
                                     std::to_string(entity) + ", " + std::to_string(entityType) +
                                     ", " + std::to_string(artworkType) + ", " +
                                     std::to_string(source) + ")"),
                  "");
    }
    // A file of the library's folder, by name; its device path.
    std::string place(const std::string& name, const std::string& bytes) {
        const std::string devicePath = kFolder + name;
        // A name may carry a subfolder, as in "Downloads/1.jpg", and opening a stream for writing
        // doesn't create folders.
        fs::create_directories(fs::path(host(devicePath)).parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a caller passes its path to the daemon or to TagLib.
        std::ofstream(host(devicePath), std::ios::binary) << bytes;
        return devicePath;
    }
    // The track source belongs to the whole operation, so assets sent together share it. `words`
    // is a flat list in which the word "asset" starts the next one; that is why callers can simply
    // append one track's words to another's.
    Lines process(int source, const Lines& words) {
        Lines args = {"operation", "8", kLibrary,
                      "attr:SVDatabaseOperationAttributeTrackSourceKey=" + std::to_string(source)};
        args.insert(args.end(), words.begin(), words.end());
        return steps(kAllowed, args);
    }
    static Lines track(int id, const Lines& fields) {
        Lines words = {"asset", "asset:type=0", "asset:pid=" + std::to_string(id)};
        words.insert(words.end(), fields.begin(), fields.end());
        return words;
    }
    std::string one(const std::string& sql) {
        auto values = column(kLibrary, sql);
        // A missing row becomes a readable mismatch in the test's output instead of an exception
        // from at().
        return values.empty() ? "(none)" : values.at(0);
    }
    Lines artworkTokens() {
        return column(kLibrary, "SELECT artwork_token FROM artwork ORDER BY artwork_token");
    }
    size_t logged(const std::string& text) {
        const std::string log = daemonLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // An MP3 of silent frames whose ID3 tag carries the lyrics.
    std::string placeTaggedMedia(const std::string& name, const std::string& lyrics) {
        std::string frames;
        for (int i = 0; i < 8; ++i) {
            // The length has to agree with the four header bytes set below, since an MPEG parser
            // works out from the header where the next frame begins.
            std::string frame(417, '\0');
            frame[0] = char(0xFF);
            frame[1] = char(0xFB);
            frame[2] = char(0x90);
            frame[3] = char(0x64);
            frames += frame;
        }
        const std::string devicePath = place(name, frames);
        TagLib::MPEG::File file(host(devicePath).c_str());
        // Allocated with new and not deleted here, because addFrame hands the frame to the tag,
        // which frees it.
        auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
        frame->setText(TagLib::String(lyrics, TagLib::String::UTF8));
        // Passing true creates the ID3v2 tag; the file consists of bare frames so far and has
        // none.
        file.ID3v2Tag(true)->addFrame(frame);
        EXPECT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
        return devicePath;
    }
};

TEST_F(SongvaultdDownloadedAssetsProcessTest, TheLastAssetDecidesTheResult) {
    addTrack(1, "", "", ", global_id", ", '77'");
    // With this trigger an otherwise valid savant file fails at the insert, which gives the test a
    // track that fails for a reason inside the database.
    ASSERT_EQ(exec(kLibrary, "CREATE TRIGGER refuse BEFORE INSERT ON savant_similarities BEGIN "
                             "SELECT RAISE(ABORT, 'refused'); END"),
              "");
    const std::string savant =
        place("Downloads/s.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>"
                                   "savant_similarities</key><data>AAE=</data></dict></plist>");
    // Its artwork file is never placed, yet the cases expect a container to succeed.
    const Lines container = {"asset", "asset:type=1", "asset:pid=5",
                             std::string("asset:artwork=") + kFolder + "Downloads/none.jpg"};
    const Lines unknown = {"asset", "asset:type=2", "asset:pid=1"};
    const Lines failing = track(1, {"asset:savant=" + savant});
    struct Case {
        const char* name;
        std::vector<Lines> assets;
        const char* answer;
    };
    // The result starts as a failure, a track or container overwrites it, and an unknown type
    // leaves it as it was. So {container, unknown} stays ok, {unknown} alone fails, and in
    // {failing, container} the later success hides the earlier failure.
    const Case cases[] = {
        {"containers only, their files missing", {container, container}, "operation ok"},
        {"an unknown type keeps the previous result", {container, unknown}, "operation ok"},
        {"only an unknown type", {unknown}, kFailed},
        {"a failed track, then a container", {failing, container}, "operation ok"},
        {"a container, then a failed track", {container, failing}, kFailed},
    };
    for (const auto& c : cases) {
        Lines words;
        for (const auto& asset : c.assets)
            words.insert(words.end(), asset.begin(), asset.end());
        EXPECT_EQ(process(1, words), Lines{c.answer}) << c.name;
    }
}

TEST_F(SongvaultdDownloadedAssetsProcessTest, LyricsComeFromTheFileTheMediaOrNowhere) {
    // 1: a lyrics file. 2: new lyrics pending, only in the media file. 3: up to date. 4: new
    // lyrics pending, but its file is no media file.
    const std::string extra = ", lyrics_checksum, lyrics_pending_checksum, lyrics";
    addTrack(1, "", "", extra, ", 1, 2, 'old'");
    addTrack(2, "", "", extra, ", 1, 3, 'old'");
    addTrack(3, "", "", extra, ", 4, 4, 'kept'");
    addTrack(4, "", "", extra, ", 5, 6, 'kept'");
    const std::string text = place("Downloads/1.txt", "la la\nlu");
    const std::string media2 = placeTaggedMedia("Music/2.mp3", "sung words");
    // Carries real lyrics on purpose: track 3 has equal checksums, 4 and 4, so finding this text
    // in the database would mean the file was read without need.
    const std::string media3 = placeTaggedMedia("Music/3.mp3", "never read");
    const std::string media4 = place("Music/4.mp3", "LYRICS=not media");
    Lines words = track(1, {"asset:lyrics=" + text});
    for (const auto& more :
         {track(2, {"asset:track=" + media2, "asset:protection=2"}),
          track(3, {"asset:track=" + media3}), track(4, {"asset:track=" + media4})})
        words.insert(words.end(), more.begin(), more.end());
    EXPECT_EQ(process(1, words), Lines{"operation ok"});
    // Tracks 1 and 2 take over the pending checksum together with the new text, going from 1 to 2
    // and from 1 to 3. Track 4 stays at 5 although 6 is pending, because no lyrics were found to
    // go with it.
    EXPECT_EQ(column(kLibrary, "SELECT item_pid || ':' || lyrics_checksum || ':' || lyrics FROM "
                               "item_extra ORDER BY item_pid"),
              (Lines{"1:2:la la\nlu", "2:3:sung words", "3:4:kept", "4:5:kept"}));
    // The media files are the tracks' locations now.
    EXPECT_EQ(column(kLibrary, "SELECT item_pid || ':' || base_location_id || ':' || location FROM "
                               "item WHERE item_pid > 1 ORDER BY item_pid"),
              (Lines{"2:300:2.mp3", "3:300:3.mp3", "4:300:4.mp3"}));
    // Two different reasons end in the same message: nothing was pending for track 3, and nothing
    // could be read for track 4.
    EXPECT_EQ(logged("track: 3 has no lyrics"), 1u);
    EXPECT_EQ(logged("track: 4 has no lyrics"), 1u);
}

TEST_F(SongvaultdDownloadedAssetsProcessTest, ArtworkUpToTenMebibytesIsImported) {
    addTrack(1);
    addTrack(2);
    addToken("a1", 1, 0, 1, 300);
    addToken("a2", 2, 0, 1, 300);
    // The limit is inclusive: 10 * 1024 * 1024 = 10485760 bytes are accepted, and one byte more is
    // discarded.
    const std::string fits = place("Downloads/1.jpg", std::string(10485760, 'x'));
    const std::string over = place("Downloads/2.jpg", std::string(10485761, 'x'));
    Lines words = track(1, {"asset:artwork=" + fits});
    const Lines second = track(2, {"asset:artwork=" + over});
    words.insert(words.end(), second.begin(), second.end());
    // The oversized file belongs to the last asset, the one that decides the result, so discarding
    // artwork must not count as a failure.
    EXPECT_EQ(process(1, words), Lines{"operation ok"});
    EXPECT_EQ(artworkTokens(), Lines{"a1"});
    EXPECT_EQ(logged("Artwork file too big: 10485761 bytes. Discarding."), 1u);
    // relative_path is relative to the Artwork folder. The equal size shows that the file was
    // stored at full length.
    EXPECT_EQ(fs::file_size(host(std::string(kFolder) + "Artwork/" +
                                 one("SELECT relative_path FROM artwork"))),
              10485760u);
    EXPECT_EQ(one("SELECT available_artwork_token FROM best_artwork_token WHERE entity_pid = 1"),
              "a1");
}

// The track's own artwork is asked for by the source of its track source; chapter artwork
// comes from "<path>-<start in ms>".
TEST_F(SongvaultdDownloadedAssetsProcessTest, ArtworkSourcesAndChapters) {
    struct Case {
        int trackSource;
        int artworkSource;
    };
    // Track source 2 asks for artwork source 200, 7 for 0 and 3 for 300.
    for (const Case c : {Case{2, 200}, Case{7, 0}, Case{3, 300}}) {
        SCOPED_TRACE(c.trackSource);
        // The cases reuse track id 1 and the same token names, so rows left from the previous
        // round would clash or satisfy the check by themselves.
        ASSERT_EQ(exec(kLibrary, "DELETE FROM item; DELETE FROM item_extra; DELETE FROM "
                                 "artwork; DELETE FROM artwork_token;"),
                  "");
        // The last four bytes, 0x30D4 in big-endian order, are 12500, the start in milliseconds
        // that names the chapter file placed below.
        addTrack(1, ", chapter_data", ", X'00000001000030D4'");
        // The decoy gets a source different from the expected one: 300 when 200 is right,
        // otherwise 200. A daemon that ignored the source could pick it.
        addToken("wrong", 1, 0, 1, c.artworkSource == 200 ? 300 : 200);
        addToken("right", 1, 0, 1, c.artworkSource);
        const std::string artwork = place("Downloads/1.jpg", "jpeg");
        place("Downloads/1.jpg-12500", "chapter");
        EXPECT_EQ(process(c.trackSource, track(1, {"asset:artwork=" + artwork})),
                  Lines{"operation ok"});
        // The chapter's token is built from the track id and the start time, and "wrong" must be
        // absent.
        EXPECT_EQ(artworkTokens(), (Lines{"chapter:1:12500", "right"}));
        // The rows are cleared at the top of the loop, but the stored artwork files have to be
        // removed separately.
        fs::remove_all(host(std::string(kFolder) + "Artwork"));
    }
}

TEST_F(SongvaultdDownloadedAssetsProcessTest, VideosGetASnapshotOnce) {
    addTrack(1, ", media_type", ", 512");
    addTrack(2, ", media_type", ", 1");
    const std::string artwork = place("Downloads/a.jpg", "jpeg");
    // Both tracks name the same artwork file, so the media type, 512 against 1, is what separates
    // them.
    Lines words = track(1, {"asset:artwork=" + artwork});
    const Lines second = track(2, {"asset:artwork=" + artwork});
    words.insert(words.end(), second.begin(), second.end());
    EXPECT_EQ(process(1, words), Lines{"operation ok"});
    const std::string snapshots = host(std::string(kFolder) + "Artwork/VideoSnapshots/");
    std::ifstream in(snapshots + "1");
    // If the snapshot file is missing, the read fails, the value stays 0 and the comparison below
    // reports it.
    double seconds = 0;
    in >> seconds;
    EXPECT_EQ(seconds, 105.0);
    EXPECT_FALSE(fs::exists(snapshots + "2"));
}

TEST_F(SongvaultdDownloadedAssetsProcessTest, SavantDataOfAnUnhandledKindIsIgnored) {
    addTrack(1, "", "", ", global_id, savant_id, pending_savant_checksum", ", '42', 42, 9");
    const std::string plist =
        place("Downloads/s.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                   "<key>savant_metadata</key><string>text</string>"
                                   "<key>savant_similarities</key><data>AAE=</data>"
                                   "</dict></plist>");
    // One plist mixes a string under savant_metadata, which is not handled, with usable
    // similarities. The first must neither fail the asset nor keep the second from being stored.
    EXPECT_EQ(process(1, track(1, {"asset:savant=" + plist})), Lines{"operation ok"});
    EXPECT_EQ(one("SELECT count(*) FROM savant_metadata"), "0");
    // The base64 data of the plist is stored as raw bytes, two of them here, under the track's
    // savant_id.
    EXPECT_EQ(one("SELECT savant_id || ':' || hex(data) FROM savant_similarities"), "42:0001");
    EXPECT_EQ(logged("Unhandled savant metadata format"), 1u);
}

// Paths that leave the media root, or pass through a link, count as missing files: nothing is
// read from them, and each is logged once.
TEST_F(SongvaultdDownloadedAssetsProcessTest, PathsOutsideTheMediaRootAreSkipped) {
    const std::string extra = ", lyrics_checksum, lyrics_pending_checksum, lyrics";
    addTrack(1, "", "", extra, ", 1, 2, 'old'");
    addToken("a1", 1, 0, 1, 300);
    const std::string outside = device.hostPath("/private/var/mobile/secret.txt");
    fs::create_directories(fs::path(outside).parent_path());
    std::ofstream(outside) << "secret";
    // Placed just to create the Downloads folder, without which the links below could not be made.
    place("Downloads/placeholder", "");
    fs::create_symlink(outside, host(std::string(kFolder) + "Downloads/link.txt"));
    fs::create_directory_symlink(fs::path(outside).parent_path(),
                                 host(std::string(kFolder) + "Downloads/up"));
    const std::vector<std::string> refused = {"/private/var/mobile/secret.txt",
                                              std::string(kFolder) + "Downloads/link.txt",
                                              std::string(kFolder) + "Downloads/up/secret.txt",
                                              std::string(kFolder) + "Downloads/../../secret.txt"};
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        // One path serves as lyrics, artwork and media file at once, so the single log line
        // expected below covers three uses of it.
        EXPECT_EQ(process(1, track(1, {"asset:lyrics=" + path, "asset:artwork=" + path,
                                       "asset:track=" + path})),
                  Lines{"operation ok"});
        EXPECT_EQ(logged("Ignoring " + path + ": not a file beneath the media root"), 1u);
    }
    // Old text and old checksum remain together although 2 was pending, so a refused file leaves
    // the lyrics as they were.
    EXPECT_EQ(one("SELECT lyrics || ':' || lyrics_checksum FROM item_extra"), "old:1");
    EXPECT_EQ(one("SELECT base_location_id FROM item"), "0");
    EXPECT_EQ(artworkTokens(), Lines{});
}

} // namespace
} // namespace svdtest
