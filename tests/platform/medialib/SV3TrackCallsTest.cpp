/*
 * Tests track, container and entity calls against a real library database. The tests plant rows
 * with addTrack and raw SQL, run the call under test, and then read the result back through
 * properties or with counting queries. Calls that take a connection run inside
 * databaseConnectionAllowingWrites, with true when they change rows and false when they only read.
 * Files matter in the location tests alone, where paths are built on the library's media folder.
 */
#include "platform/medialib/SV3Container.h"
#include "platform/medialib/SV3DatabaseMetadata.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3LibraryFolders.h"
#include "platform/medialib/SV3Track.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using namespace platform::medialib;

namespace {

class SV3TrackCallsTest : public medialibtest::LibraryFixture {
protected:
    // Creates a file of 11 bytes in the media folder and returns its full path. The result of
    // mkdir is ignored because the folder may already exist. The stream is a temporary, so the
    // file is closed, and its size final, before the return.
    std::string mediaFile(const std::string& location) {
        const std::string folder = SV3LibraryFolders::mediaFolder(*library);
        mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/" + location) << "audio bytes";
        return folder + "/" + location;
    }
    // Writes the columns directly instead of going through SV3Track, so a test can plant locations
    // that populateLocationPropertiesWithPath would not produce.
    void setLocation(int64_t pid, int64_t base, const std::string& location) {
        exec("UPDATE item SET base_location_id = ?, location = ? WHERE item_pid = ?",
             {Value(static_cast<long long>(base)), Value(location),
              Value(static_cast<long long>(pid))});
    }
};

TEST_F(SV3TrackCallsTest, PathsToDeleteNameOnlyLocalFilesInsideTheMediaFolder) {
    struct Case {
        int64_t pid;
        int64_t base;
        const char* location;
        bool hasPath;
    };
    // The pids must run from 1 upward in row order, because the callback finds its row as
    // cases[pid - 1]. A path needs a base of at least 300 and a non-empty location that stays
    // inside the media folder.
    const Case cases[] = {
        {1, 300, "a.m4a", true},
        {2, 299, "b.m4a", false}, // below 300: no local file
        {3, 300, "", false},
        {4, 300, "../Library.db", false}, // would leave the folder
        {5, 300, "/etc/passwd", false},
    };
    std::vector<int64_t> ids;
    for (const auto& c : cases) {
        addTrack(c.pid, "T");
        setLocation(c.pid, c.base, c.location);
        ids.push_back(c.pid);
    }
    ids.push_back(42); // not in the library: no call
    std::vector<int64_t> seen;
    library->databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
        EXPECT_TRUE(SV3Track::enumeratePathsToDeleteFromLibrary(
            *library, ids, c,
            [&](const std::optional<std::string>& path, int64_t base, bool removable, int64_t pid) {
                // A track without a path is still reported, with its base and with removable
                // false, so the caller hears of each track it asked for that exists.
                const Case& expected = cases[pid - 1];
                SCOPED_TRACE(pid);
                EXPECT_EQ(path.has_value(), expected.hasPath);
                EXPECT_EQ(removable, expected.hasPath);
                EXPECT_EQ(base, expected.base);
                if (path) {
                    EXPECT_EQ(*path,
                              SV3LibraryFolders::mediaFolder(*library) + "/" + expected.location);
                }
                seen.push_back(pid);
            }));
    });
    // The calls come in the order of the ids given, and 42 is absent.
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(SV3TrackCallsTest, LocationsAreSetFromAFileAndClearedWithOrWithoutKeepLocal) {
    addTrack(1, "T");
    addTrack(2, "T");
    // Both tracks start as local, so the is_local values read at the end show what each kind of
    // clearing did.
    exec("INSERT INTO item_store (item_pid, is_local) VALUES (1, 1), (2, 1)");
    const std::string file = mediaFile("one.m4a");
    auto track = SV3Track::newWithPersistentID(1, library);
    ASSERT_TRUE(track->populateLocationPropertiesWithPath(file, 2));
    EXPECT_EQ(track->absoluteFilePath(), file);
    // The size is that of the file on disk: "audio bytes" is 11 characters long.
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertyFileSize).asInt(), 11);
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertyStoreProtectionType).asInt(), 2);
    EXPECT_FALSE(track->populateLocationPropertiesWithPath(dir_.file("outside.m4a"), 0));
    // The link lies in the media folder and points to a good file there, yet it is refused because
    // it is a link.
    symlink(file.c_str(), (SV3LibraryFolders::mediaFolder(*library) + "/link.m4a").c_str());
    EXPECT_FALSE(track->populateLocationPropertiesWithPath(
        SV3LibraryFolders::mediaFolder(*library) + "/link.m4a", 0));
    SV3Track::newWithPersistentID(2, library)->populateLocationPropertiesWithPath(file, 0);

    library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
        // Track 1 is cleared without the last argument and keeps is_local at 1; track 2 is cleared
        // with true and drops to 0. The location and the base are emptied for both.
        EXPECT_TRUE(SV3Track::clearLocationFromLibrary(*library, {1}, c));
        EXPECT_TRUE(SV3Track::clearLocationFromLibrary(*library, {2}, c, true));
    });
    EXPECT_EQ(track->absoluteFilePath(), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM item WHERE location = '' AND base_location_id = 0"), 2);
    EXPECT_EQ(count("SELECT is_local FROM item_store WHERE item_pid = 1"), 1);
    EXPECT_EQ(count("SELECT is_local FROM item_store WHERE item_pid = 2"), 0);
    // Both tracks named this file, and after both are cleared it must still be there.
    struct stat st;
    EXPECT_EQ(stat(file.c_str(), &st), 0) << "clearing a location deletes no file";
}

TEST_F(SV3TrackCallsTest, AVideoNeedsOneSnapshot) {
    addTrack(1, "Video");
    addTrack(2, "Song");
    // Only the media type sets the two tracks apart, so it alone decides that the first needs a
    // snapshot.
    exec("UPDATE item SET media_type = 512 WHERE item_pid = 1");
    auto video = SV3Track::newWithPersistentID(1, library);
    EXPECT_TRUE(video->needsVideoSnapshot());
    EXPECT_FALSE(SV3Track::newWithPersistentID(2, library)->needsVideoSnapshot());
    ASSERT_TRUE(video->createVideoSnapshotAtTime(105.0));
    EXPECT_FALSE(video->needsVideoSnapshot());
}

TEST_F(SV3TrackCallsTest, NonLibraryItemsLeaveContainersAndOnlyThoseGiven) {
    addTrack(1, "In");
    addTrack(2, "Out");
    addTrack(3, "Out too");
    exec("UPDATE item SET in_my_library = 1 WHERE item_pid = 1");
    exec("INSERT INTO container (container_pid) VALUES (10), (11)");
    // Item 99 has no row in item. It stands for an entry whose track is gone.
    exec("INSERT INTO container_item (container_pid, item_pid) VALUES (10, 1), (10, 2), (11, 3), "
         "(11, 99)");
    library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
        // Track 1 is in the library and stays, and track 3 is not but was not named, so only the
        // entry for track 2 goes: four entries become three.
        EXPECT_TRUE(SV3Container::removeAnyNonLibraryItemsInPersistentIDs({1, 2}, *library, c));
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM container_item"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM container_item WHERE item_pid = 2"), 0);
    // Container 10 lost an entry, so it must have one revision row for others to notice the
    // change.
    EXPECT_EQ(count("SELECT COUNT(*) FROM entity_revision WHERE entity_type = 1 AND entity_pid = "
                    "10"),
              1);
    // Without a list of ids the whole library is swept: tracks 3 and 99 both leave container 11,
    // and only track 1 remains.
    library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
        EXPECT_TRUE(SV3Container::removeNonLibraryItemsFromContainersInLibrary(*library, c));
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM container_item"), 1);
    EXPECT_EQ(count("SELECT item_pid FROM container_item"), 1);
}

TEST_F(SV3TrackCallsTest, ANewEntityGetsItsValuesAndAFreshID) {
    // The title is a column of item and the sync ID one of item_store, so a single call has to
    // fill more than one table.
    auto id = SV3Entity::newWithDictionary(
        SV3EntityClass::track(),
        {{SV3TrackPropertyTitle, Value("New")}, {SV3TrackPropertySyncID, Value(5)}}, library);
    ASSERT_TRUE(id);
    EXPECT_GT(*id, 0);
    auto track = SV3Track::newWithPersistentID(*id, library);
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertyTitle).asString(), "New");
    EXPECT_EQ(track->valueForProperty(SV3TrackPropertySyncID).asInt(), 5);
    EXPECT_GT(library->currentRevision(), 0u);
    EXPECT_FALSE(
        SV3Entity::newWithDictionary(SV3EntityClass::track(), {{"no_such", Value(1)}}, library));
    EXPECT_EQ(count("SELECT COUNT(*) FROM item"), 1) << "a refused entity leaves no row";

    auto info = SV3DatabaseMetadata::databaseInfo(library);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->setValueForProperty(Value(3), SV3DatabaseMetadataAudioLanguage));
    // The info is fetched anew, so the value comes from what was stored and not from the object
    // that set it.
    EXPECT_EQ(SV3DatabaseMetadata::databaseInfo(library)
                  ->valueForProperty(SV3DatabaseMetadataAudioLanguage)
                  .asInt(),
              3);
}

} // namespace
