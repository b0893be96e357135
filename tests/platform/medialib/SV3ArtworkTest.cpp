/*
 * Exercises artwork from token to file: recording tokens, copying originals to the path derived
 * from a token, choosing the best token and cleaning up rows and files. Most tests first record a
 * token with importToken, then import a file under the same token, and compare the tables with
 * what is on disk. The order shows in the results, because a token can be fetchable before its
 * file exists but becomes available only with the file. Two plain tests cover token paths and the
 * parsing of chapter tables without a library.
 */
#include "platform/medialib/SV3Artwork.h"

#include "platform/medialib/SV3ChapterTableReader.h"
#include "tests/platform/medialib/LibraryFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace platform;
using namespace platform::medialib;

namespace {

// A file that cannot be opened reads as an empty string. Links are followed, so this gives the
// bytes of the target.
std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat looks at the entry itself, so a link counts as existing whether or not its target does.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class SV3ArtworkTest : public medialibtest::LibraryFixture {
protected:
    std::string source(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(dir_.file(name)) << bytes;
        return dir_.file(name);
    }
    // Only computes the path; neither the file nor its folders need to exist.
    std::string original(const std::string& token) {
        return SV3ArtworkDirectory(*library) + "/" + SV3ArtworkRelativePathFromToken(token);
    }
    // Records the token and then refreshes the best token for the same pid on one writing
    // connection. The tests read that second row through best.
    void importToken(int64_t pid, int64_t type, const std::string& token, int64_t source) {
        library->databaseConnectionAllowingWrites(true, [&](SV3DatabaseConnection& c) {
            EXPECT_TRUE(SV3Artwork::importArtworkToken(pid, type, token, 1, source, c));
            EXPECT_TRUE(SV3Artwork::updateBestArtworkToken(pid, type, 1, 0, c));
        });
    }
    // A column name cannot be bound as a parameter, so it is joined into the SQL, while the pid is
    // bound. The answer is empty when the pid has no row.
    std::string best(const char* column, int64_t pid) {
        std::string value;
        library->databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
            auto result = c.executeQuery(std::string("SELECT ") + column +
                                             " FROM best_artwork_token WHERE entity_pid = ?",
                                         {Value(static_cast<long long>(pid))});
            // Inside the block this leaves only the block, so best then returns the empty string.
            ASSERT_TRUE(result);
            result->enumerateRowsWithBlock(
                [&](const SV3DatabaseRow& row, size_t, bool*) { value = row.stringForColumn(0); });
        });
        return value;
    }
};

TEST_F(SV3ArtworkTest, AnImportCopiesTheFileAndWritesAllThreeTables) {
    addTrack(1, "T");
    importToken(1, 0, "tok-a", 300);
    EXPECT_EQ(best("fetchable_artwork_token", 1), "tok-a");
    EXPECT_EQ(best("available_artwork_token", 1), "") << "nothing on disk yet";
    EXPECT_FALSE(SV3ArtworkHasOriginalArtwork(*library, "tok-a"));

    // The file import adds the artwork row and fills the available token, which was empty until
    // now.
    ASSERT_TRUE(SV3Artwork::importOriginalArtworkFromFile(*library, source("a.jpg", "JPEGDATA"),
                                                          "tok-a", 1, 300, 8));
    EXPECT_EQ(contents(original("tok-a")), "JPEGDATA");
    EXPECT_TRUE(SV3ArtworkHasOriginalArtwork(*library, "tok-a"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork WHERE artwork_token = 'tok-a'"), 1);
    EXPECT_EQ(best("available_artwork_token", 1), "tok-a");

    // A higher source's token becomes the one to fetch; the available one stays.
    importToken(1, 0, "tok-b", 600);
    EXPECT_EQ(best("fetchable_artwork_token", 1), "tok-b");
    EXPECT_EQ(best("available_artwork_token", 1), "tok-a");
    EXPECT_EQ(SV3Artwork::tokenForSource(*library, 1, 0, 1, 600), "tok-b");
    // Nothing was recorded under 200, and the lookup does not fall back to the tokens held under
    // 300 and 600.
    EXPECT_EQ(SV3Artwork::tokenForSource(*library, 1, 0, 1, 200), std::nullopt);
}

TEST_F(SV3ArtworkTest, AnExistingOriginalIsRecognisedAndRecorded) {
    addTrack(1, "T");
    importToken(1, 0, "tok", 300);
    // The token is known but no file lies at its path, so there is nothing to recognise.
    EXPECT_FALSE(SV3Artwork::importExistingOriginalArtwork(*library, "tok", 1, 300, 8));
    const std::string path = original("tok");
    // mkdir makes one level at a time, so the artwork folder comes before the subfolder that the
    // path is cut back to.
    ASSERT_EQ(mkdir(SV3ArtworkDirectory(*library).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path.substr(0, path.rfind('/')).c_str(), 0755), 0);
    std::ofstream(path) << "ART";
    ASSERT_TRUE(SV3Artwork::importExistingOriginalArtwork(*library, "tok", 1, 300, 8));
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork WHERE artwork_token = 'tok'"), 1);
    // The file was put there by hand, so this value can only come from the recognising call.
    EXPECT_EQ(best("available_artwork_token", 1), "tok");
}

TEST_F(SV3ArtworkTest, ALinkIsNeitherCopiedNorFollowedAtTheDestination) {
    const std::string target = source("secret", "SECRET");
    symlink(target.c_str(), dir_.file("link.jpg").c_str());
    // The link is refused as a source although the file it leads to exists.
    EXPECT_FALSE(
        SV3Artwork::importOriginalArtworkFromFile(*library, dir_.file("link.jpg"), "t", 1, 300, 8));
    // A link planted where the original goes is replaced, its target untouched.
    const std::string path = original("t");
    // The results of these calls are not checked, so a folder that already exists does no harm.
    mkdir(SV3ArtworkDirectory(*library).c_str(), 0755);
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    symlink(target.c_str(), path.c_str());
    ASSERT_TRUE(SV3Artwork::importOriginalArtworkFromFile(*library, source("a.jpg", "NEW"), "t", 1,
                                                          300, 8));
    // contents follows links. The old bytes in the target and the new ones at the path together
    // show that the path no longer leads to the target.
    EXPECT_EQ(contents(target), "SECRET");
    EXPECT_EQ(contents(path), "NEW");
}

TEST(SV3ArtworkTokenTest, PathsStayInTheFolderAndChapterTokensDifferPerTime) {
    std::set<std::string> paths;
    for (const char* token : {"a", "b", "../../etc/passwd", "/abs", "x/y", ""}) {
        const std::string path = SV3ArtworkRelativePathFromToken(token);
        // With the slash at index 2, 19 characters leave two for the folder and sixteen after it,
        // whatever the token holds, even when it is empty.
        EXPECT_EQ(path.size(), 19u) << path;
        EXPECT_EQ(path.find(".."), std::string::npos);
        EXPECT_EQ(path[2], '/');
        // insert reports false for a path already in the set, so this fails when two tokens share
        // a path.
        EXPECT_TRUE(paths.insert(path).second);
    }
    // The path is computed anew each time an original is looked for, so the same token must lead
    // to the same place.
    EXPECT_EQ(SV3ArtworkRelativePathFromToken("a"), SV3ArtworkRelativePathFromToken("a"));
    std::set<std::string> tokens;
    // 12.5 and 12.501 lie one millisecond apart and must still give different tokens.
    for (double t : {0.0, 12.5, 12.501, 60.0})
        EXPECT_TRUE(tokens.insert(SV3ArtworkTokenForChapterArtwork(7, t)).second) << t;
    EXPECT_NE(SV3ArtworkTokenForChapterArtwork(7, 1), SV3ArtworkTokenForChapterArtwork(8, 1));
}

TEST(SV3ChapterTableReaderTest, ReadsWholeChaptersOnly) {
    const Data table = SV3ChapterTableReader::flattenedChapterDataWithStartTimes({0, 12.5, 90});
    struct Case {
        const char* name;
        Data data;
        std::vector<double> expected;
    };
    // Taking one byte off the end spoils only the third entry, so two times remain. The oversized
    // count is limited by the data: only one entry follows it, and its 5 is reported as 0.005, a
    // count of milliseconds. Too little data for a count gives no times at all.
    const Case cases[] = {
        {"whole", table, {0, 12.5, 90}},
        {"cut inside the last", Data(table.begin(), table.end() - 1), {0, 12.5}},
        {"count larger than the data", Data{0xff, 0xff, 0xff, 0xff, 0, 0, 0, 5}, {0.005}},
        {"shorter than a count", Data{0, 0}, {}},
        {"empty", Data{}, {}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all cases share the same expectation.
        SCOPED_TRACE(c.name);
        std::vector<double> seen;
        SV3ChapterTableReader(c.data).enumerateChapterStartTimes(
            [&seen](double s) { seen.push_back(s); });
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(SV3ArtworkTest, CleanUpSixDropsWhatNoEntityHoldsAndThirtyAlsoStrayFiles) {
    addTrack(1, "Kept");
    importToken(1, 0, "kept", 300);
    importToken(2, 0, "gone", 300); // track 2 does not exist
    ASSERT_TRUE(
        SV3Artwork::importOriginalArtworkFromFile(*library, source("k", "K"), "kept", 1, 300, 8));
    ASSERT_TRUE(
        SV3Artwork::importOriginalArtworkFromFile(*library, source("g", "G"), "gone", 1, 300, 8));
    // Lies in a two-character subfolder as originals do, but no row mentions it.
    const std::string stray = SV3ArtworkDirectory(*library) + "/00/stray";
    mkdir((SV3ArtworkDirectory(*library) + "/00").c_str(), 0755);
    std::ofstream(stray) << "S";
    const std::string outside = source("outside", "O");
    // Sits directly in the artwork folder and leads out of it, so the cleanup has to remove the
    // link without touching the target.
    const std::string planted = SV3ArtworkDirectory(*library) + "/planted";
    symlink(outside.c_str(), planted.c_str());

    ASSERT_TRUE(SV3Artwork::cleanupArtworkWithOptions(*library, 6));
    // Two tokens and two files were recorded, so a count of one in each table means that only
    // those of track 1 are left.
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork_token"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM artwork"), 1);
    EXPECT_FALSE(exists(original("gone")));
    EXPECT_TRUE(exists(original("kept")));
    EXPECT_TRUE(exists(stray)) << "6 leaves files no row knows";
    // This option leaves the best-token row of the missing track in place; the next cleanup
    // removes it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM best_artwork_token WHERE entity_pid = 2"), 1);

    ASSERT_TRUE(SV3Artwork::cleanupArtworkWithOptions(*library, 30));
    EXPECT_FALSE(exists(stray));
    EXPECT_FALSE(exists(planted));
    // The link is gone and its target still has its byte, so the link was not followed.
    EXPECT_EQ(contents(outside), "O");
    EXPECT_TRUE(exists(original("kept")));
    // The remaining row is that of track 1, whose artwork survives both cleanups.
    EXPECT_EQ(count("SELECT COUNT(*) FROM best_artwork_token"), 1);
}

} // namespace
