// The desktop sync import through the daemon: operation files of the sync directory in name
// order, playlists after every track, the operations that fail or change nothing, the
// recent-count reset, the commit record and the operations a request carries itself.
#include "platform/devinfo/DeviceInformation.h"
#include "platform/foundation/PropertyList.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::Array;
using platform::Dictionary;
using platform::Value;

constexpr const char* kSync = "/private/var/mobile/Media/Cantrel_Control/Sync/Media/";

Value insertTrack(long long pid, const char* title) {
    return Value(
        Dictionary{{"operation", Value("insert_track")},
                   {"pid", Value(pid)},
                   {"item", Value(Dictionary{{"title", Value(title)}, {"is_song", Value(true)}})}});
}

Value updateTitle(long long pid, const char* title) {
    return Value(
        Dictionary{{"operation", Value("update_track")},
                   {"pid", Value(pid)},
                   {"item", Value(Dictionary{{"title", Value(title)}, {"is_song", Value(true)}})}});
}

Value playlist(const char* kind, long long pid, const char* name, Array members) {
    return Value(Dictionary{{"operation", Value(kind)},
                            {"pid", Value(pid)},
                            {"container", Value(Dictionary{{"name", Value(name)}})},
                            {"item_to_container", Value(std::move(members))}});
}

Value only(const char* kind, Value pid) {
    return Value(Dictionary{{"operation", Value(kind)}, {"pid", std::move(pid)}});
}

class SongvaultdCantrelSyncImportProcessTest : public SongvaultdProcessFixture {
protected:
    void SetUp() override {
        SongvaultdProcessFixture::SetUp();
        std::filesystem::create_directories(host(kSync));
    }
    static platform::Data xml(const Value& value) { return *platform::writeXmlPropertyList(value); }
    void writeBytes(const std::string& hostPath, const platform::Data& bytes) {
        FILE* out = std::fopen(hostPath.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    void file(const std::string& name, Array operations, const char* folder = kSync) {
        writeBytes(host(folder + name),
                   xml(Value(Dictionary{{"operations", Value(std::move(operations))}})));
    }
    void clearSync() {
        std::filesystem::remove_all(host(kSync));
        std::filesystem::create_directories(host(kSync));
    }
    Lines sync(Lines options = {}) {
        Lines args = {"import", "5", kLibrary};
        args.insert(args.end(), options.begin(), options.end());
        return steps(kAllowed, args);
    }
    std::string outcome(Lines options = {}) {
        const Lines lines = sync(std::move(options));
        return lines.empty() ? "" : lines.back();
    }
    Lines rows(const std::string& sql) { return column(kLibrary, sql); }
    Lines titles() { return rows("SELECT title FROM item ORDER BY title"); }
    Lines property(const std::string& key) {
        return rows("SELECT value FROM db_properties WHERE key = '" + key + "'");
    }
};

TEST_F(SongvaultdCantrelSyncImportProcessTest, FilesRunInByteOrderAndPlaylistsFollowAllTracks) {
    // The playlist comes before the tracks it lists.
    file("Sync_1.plist", {playlist("insert_playlist", 70, "Mix", {Value(2), Value(1)}),
                          insertTrack(1, "A"), updateTitle(1, "from 1")});
    file("Sync_10.plist", {insertTrack(2, "B"), updateTitle(1, "from 10")});
    file("Sync_2.plist", {updateTitle(1, "from 2")});
    file("sync_3.plist", {updateTitle(1, "from lower case")});
    writeBytes(host(kSync + std::string("Sync_4.txt")), {'x'});
    const Lines lines = sync({"anchor=anchor-7"});
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(titles().size(), 2u) << daemonLog();
    const std::string mix = rows("SELECT container_pid FROM container WHERE name = 'Mix'").at(0);
    EXPECT_EQ(lines.back(), "import I1 ok archive {modified_playlist_pids=[" + mix + "]}");
    EXPECT_EQ(titles(), (Lines{"B", "from 2"}));
    EXPECT_EQ(rows("SELECT i.title FROM container_item ci JOIN container c ON c.container_pid = "
                   "ci.container_pid JOIN item i ON i.item_pid = ci.item_pid WHERE c.name = 'Mix' "
                   "ORDER BY ci.position"),
              (Lines{"B", "from 2"}));
    EXPECT_EQ(property("SVSyncClientSyncAnchor"), Lines{"anchor-7"});
    EXPECT_EQ(property("SVSyncClientLastSyncedRevision").size(), 1u);
}

// Unhandled kinds count as operations too, so they drive the progress alone.
TEST_F(SongvaultdCantrelSyncImportProcessTest, ProgressCountsAgainst250OrFiveHundredAFile) {
    file("Sync_1.plist", {only("noop", Value(1)), only("noop", Value(2))});
    Lines lines = sync();
    EXPECT_EQ(Lines(lines.begin(), lines.end() - 1),
              (Lines{"I1 progress 0.004", "I1 progress 0.008"}));
    clearSync();
    for (const char* name : {"Sync_1.plist", "Sync_2.plist", "Sync_3.plist"})
        file(name, Array(600, only("noop", Value(1))));
    lines = sync();
    ASSERT_EQ(lines.size(), 1801u);
    EXPECT_EQ(lines[0], "I1 progress 0.000666667");
    EXPECT_EQ(lines[1498], "I1 progress 0.999333");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "I1 progress 1"), 301);
    EXPECT_EQ(lines.back().rfind("import I1 ok", 0), 0u);
}

TEST_F(SongvaultdCantrelSyncImportProcessTest, OperationsThatFailTheSyncOrChangeNothing) {
    file("Sync_1.plist", {insertTrack(1, "Kept"), insertTrack(2, "Other")});
    ASSERT_EQ(outcome().rfind("import I1 ok", 0), 0u) << testing::PrintToString(sync());
    struct Case {
        const char* name;
        Array operations;
        Lines options;
        bool ok;
        Lines titles;
    };
    const Case cases[] = {
        {"empty update", {only("update_track", Value(1))}, {}, true, {"Kept", "Other"}},
        {"string pid delete",
         {insertTrack(3, "Rolled back"), only("delete_track", Value("2"))},
         {},
         false,
         {"Kept", "Other"}},
        {"number pid delete", {only("delete_track", Value(2))}, {}, true, {"Kept"}},
        {"unknown and untyped kinds",
         {only("rename_track", Value(1)), only("", Value(1)),
          Value(Dictionary{{"operation", Value(5)}})},
         {},
         true,
         {"Kept"}},
        {"not a dictionary", {Value("insert_track")}, {}, false, {"Kept"}},
        {"song update with the cloud library on",
         {updateTitle(1, "Changed")},
         {"longtale"},
         true,
         {"Kept"}},
        {"track insert with the cloud library on",
         {insertTrack(4, "New")},
         {"longtale"},
         true,
         {"Kept", "New"}},
        {"reset sync without a track", {insertTrack(1, "Kept")}, {"reset"}, true, {"Kept"}},
    };
    // The desktop's pid is a track's sync id as well as its desktop id: a track it deletes
    // leaves no row behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearSync();
        file("Sync_1.plist", c.operations);
        EXPECT_EQ(outcome(c.options).rfind(c.ok ? "import I1 ok" : "import I1 error", 0), 0u);
        EXPECT_EQ(titles(), c.titles);
    }
    const auto playlists = [this] {
        return rows("SELECT name FROM container WHERE name IN ('Gone', 'Stays') ORDER BY name");
    };
    clearSync();
    file("Sync_1.plist", {playlist("insert_playlist", 81, "Gone", {Value(1)}),
                          playlist("insert_playlist", 82, "Stays", {Value(1)})});
    ASSERT_EQ(outcome().rfind("import I1 ok", 0), 0u);
    ASSERT_EQ(playlists(), (Lines{"Gone", "Stays"}));
    clearSync();
    file("Sync_1.plist", {only("delete_playlist", Value(81))});
    EXPECT_EQ(outcome().rfind("import I1 ok", 0), 0u);
    EXPECT_EQ(playlists(), Lines{"Stays"});
    EXPECT_EQ(outcome({"reset"}).rfind("import I1 ok", 0), 0u);
    EXPECT_TRUE(playlists().empty());
    // With the cloud library on, no playlist operation changes anything.
    clearSync();
    file("Sync_1.plist", {playlist("insert_playlist", 80, "Cloudy", {Value(1)})});
    EXPECT_EQ(outcome({"longtale"}).rfind("import I1 ok", 0), 0u);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM container WHERE name = 'Cloudy'"), Lines{"0"});
}

TEST_F(SongvaultdCantrelSyncImportProcessTest,
       AnEmptyDirectoryResetsRecentCountsAndRecordsTheSync) {
    file("Sync_1.plist", {insertTrack(1, "Played")});
    ASSERT_EQ(outcome().rfind("import I1 ok", 0), 0u) << testing::PrintToString(sync());
    ASSERT_EQ(exec(kLibrary, "UPDATE item_store SET sync_id = 5; UPDATE item_stats SET "
                             "play_count_recent = 4, skip_count_recent = 2"),
              "");
    ASSERT_EQ(exec(kLibrary, "DELETE FROM db_properties WHERE key LIKE 'SVSyncClient%'"), "");
    clearSync();
    EXPECT_EQ(outcome({"anchor=empty"}).rfind("import I1 ok", 0), 0u);
    EXPECT_EQ(rows("SELECT play_count_recent || ',' || skip_count_recent FROM item_stats"),
              Lines{"0,0"});
    EXPECT_EQ(property("SVSyncClientSyncAnchor"), Lines{"empty"});
}

TEST_F(SongvaultdCantrelSyncImportProcessTest, ARequestCarriesOneOperationOrItsDirectories) {
    file("Sync_1.plist", {insertTrack(1, "Played")});
    ASSERT_EQ(outcome().rfind("import I1 ok", 0), 0u) << testing::PrintToString(sync());
    ASSERT_EQ(exec(kLibrary, "UPDATE item_stats SET play_count_recent = 4; DELETE FROM "
                             "db_properties WHERE key LIKE 'SVSyncClient%'"),
              "");
    const platform::Data one = xml(insertTrack(2, "Carried"));
    EXPECT_EQ(outcome({"anchor=x", "track-data=@" + std::string(one.begin(), one.end())})
                  .rfind("import I1 ok", 0),
              0u);
    EXPECT_EQ(titles(), (Lines{"Carried", "Played"}));
    // Neither reset nor record.
    EXPECT_EQ(rows("SELECT DISTINCT play_count_recent FROM item_stats WHERE play_count_recent "
                   "!= 0"),
              Lines{"4"});
    EXPECT_TRUE(property("SVSyncClientSyncAnchor").empty());

    const std::string first = "/private/var/mobile/Media/DesktopA/";
    const std::string second = "/private/var/mobile/Media/DesktopB/";
    std::filesystem::create_directories(host(first));
    std::filesystem::create_directories(host(second));
    file("Sync_1.plist", {insertTrack(3, "From A")}, first.c_str());
    file("Sync_1.plist", {insertTrack(4, "From B")}, second.c_str());
    const platform::Data list = xml(Value(Array{Value(first), Value(second)}));
    EXPECT_EQ(outcome({"anchor=both", "track-data=@" + std::string(list.begin(), list.end())})
                  .rfind("import I1 ok", 0),
              0u);
    EXPECT_EQ(titles(), (Lines{"Carried", "From A", "From B", "Played"}));
    EXPECT_EQ(property("SVSyncClientSyncAnchor"), Lines{"both"});
}

TEST_F(SongvaultdCantrelSyncImportProcessTest, DatabaseInformationIsStoredWithItsAccounts) {
    const Dictionary dbInfo{
        {"subtitle_language", Value(3)},
        {"primary_container_pid", Value(70)},
        {"savant_config", Value(Dictionary{{"version", Value(4)}})},
        {"velbin_ids", Value(Dictionary{{"1234", Value("someone")}, {"99", Value(5)}})}};
    file("Sync_1.plist", {Value(Dictionary{{"operation", Value("update_db_info")},
                                           {"pid", Value(8)},
                                           {"db_info", Value(dbInfo)}}),
                          playlist("insert_playlist", 70, "Primary", {})});
    ASSERT_EQ(outcome().rfind("import I1 ok", 0), 0u) << daemonLog();
    EXPECT_EQ(rows("SELECT subtitle_language || ',' || primary_container_pid FROM db_info"),
              Lines{"3,70"});
    EXPECT_EQ(rows("SELECT version FROM savant_config"), Lines{"4"});
    EXPECT_EQ(rows("SELECT uxid || '=' || velbin_id FROM account"), Lines{"1234=someone"});

    // A string pid fails the sync.
    clearSync();
    file("Sync_1.plist", {Value(Dictionary{{"operation", Value("update_db_info")},
                                           {"pid", Value("8")},
                                           {"db_info", Value(dbInfo)}})});
    EXPECT_EQ(outcome().rfind("import I1 error", 0), 0u);
}

TEST_F(SongvaultdCantrelSyncImportProcessTest, AMissingMediaFileClearsTheTracksLocation) {
    std::filesystem::create_directories(host("/private/var/mobile/Media/Tunes"));
    writeBytes(host("/private/var/mobile/Media/Tunes/here.m4a"), {'a'});
    auto track = [](long long pid, const char* title, const char* path) {
        Dictionary operation = insertTrack(pid, title).asDictionary();
        operation["location"] = Value(Dictionary{{"location", Value(path)}});
        return Value(operation);
    };
    file("Sync_1.plist", {track(1, "Here", "Tunes/here.m4a"), track(2, "Gone", "Tunes/gone.m4a")});
    ASSERT_EQ(outcome().rfind("import I1 ok", 0), 0u) << testing::PrintToString(sync());
    EXPECT_EQ(rows("SELECT title || '=' || location FROM item ORDER BY title"),
              (Lines{"Gone=", "Here=Tunes/here.m4a"}));
}

TEST_F(SongvaultdCantrelSyncImportProcessTest, InternalBuildsKeepThreeOlderArchivesAndAReset) {
    const std::string answers = host(platform::devinfo::kAnswersPath);
    std::filesystem::create_directories(std::filesystem::path(answers).parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(answers, Value(Dictionary{{"InternalBuild", true}}),
                                                platform::PropertyListFormat::Xml)
                    .ok());
    const std::string archive =
        host("/private/var/mobile/Library/Logs/Songvault/SyncData/Cantrel/");
    // Four older syncs, oldest first, and a reset one that is no dated folder.
    const Lines older = {"old-1", "old-2", "old-3", "old-4"};
    for (const auto& name : older) {
        std::filesystem::create_directories(archive + name);
        ::usleep(20000);
    }
    std::filesystem::create_directories(archive + "Reset");
    file("Sync_1.plist", {insertTrack(1, "Archived")});
    // A link in the sync directory is copied as a link.
    ASSERT_EQ(::symlink("/private/var/root", host(kSync + std::string("planted")).c_str()), 0);
    ASSERT_EQ(outcome().rfind("import I1 ok", 0), 0u) << daemonLog();
    const auto folders = [&] {
        Lines names;
        for (const auto& entry : std::filesystem::directory_iterator(archive))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const Lines afterSync = folders();
    ASSERT_EQ(afterSync.size(), 5u) << testing::PrintToString(afterSync);
    EXPECT_EQ(Lines(afterSync.begin() + 1, afterSync.end()),
              (Lines{"Reset", "old-2", "old-3", "old-4"}));
    const std::string dated = archive + afterSync.front();
    EXPECT_TRUE(std::filesystem::is_regular_file(dated + "/Sync_1.plist"));
    EXPECT_TRUE(std::filesystem::is_symlink(dated + "/planted"));

    ASSERT_EQ(outcome({"reset"}).rfind("import I1 ok", 0), 0u) << daemonLog();
    EXPECT_EQ(folders(), Lines{"Reset"});
    EXPECT_TRUE(std::filesystem::is_regular_file(archive + "Reset/Sync_1.plist"));
}

TEST_F(SongvaultdCantrelSyncImportProcessTest, ALinkPlantedInTheSyncDirectoryIsNotFollowed) {
    const std::string elsewhere = "/private/var/mobile/Elsewhere/";
    std::filesystem::create_directories(host(elsewhere));
    file("Sync_1.plist", {insertTrack(1, "Planted")}, elsewhere.c_str());
    ASSERT_EQ(::symlink(host(elsewhere + "Sync_1.plist").c_str(),
                        host(kSync + std::string("Sync_1.plist")).c_str()),
              0);
    EXPECT_EQ(outcome().rfind("import I1 error", 0), 0u);
    EXPECT_TRUE(titles().empty());
}

} // namespace
} // namespace svdtest
