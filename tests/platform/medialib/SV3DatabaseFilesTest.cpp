/*
 * Works on a media library as a file: truncating it, copying it while a writer is open, finding
 * and ending the processes that hold it, opening damaged contents and deleting asset files. The
 * fixture prepares a valid library through coerce, and the tests reach it through the connection
 * pool. Tests that truncate or replace the file first close the pooled connections, and
 * connections taken out by hand are checked in again. Where another process is needed, startHolder
 * launches a child and waits for its marker file before the test goes on.
 */
#include "platform/medialib/SV3DatabaseFiles.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseException.h"
#include "platform/medialib/SV3SuicidePact.h"
#include "platform/medialib/SV3Tunestack.h"
#include "tests/platform/medialib/MedialibTestSupport.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace platform::medialib;
using medialibtest::scalar;

namespace {

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

class SV3DatabaseFilesTest : public medialibtest::LibraryFolder {
protected:
    // Automatic validation is switched off before the library object is made, so the explicit
    // coerce is the step that prepares the file and reports its error.
    void SetUp() override {
        SV3Tunestack::disableAutomaticDatabaseValidation();
        library = SV3Tunestack::initWithPath(libraryPath());
        coerce();
    }
    void coerce() {
        Error error;
        ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
    }
    // The rows go in as one transaction, and the first failed insert returns false to abandon them
    // all. The 300-byte location gives the table bulk: 400 tracks hold about 120,000 bytes of it,
    // some 29 pages of 4096 bytes, enough for the damage test to hit a page in the middle.
    void addTracks(int n) {
        ASSERT_TRUE(library->performDatabaseTransactionWithBlock([n](SV3DatabaseConnection& c) {
            for (int i = 0; i < n; ++i)
                if (!c.executeUpdate(
                        "INSERT INTO item (title, location) VALUES (?, ?)",
                        {Value("track " + std::to_string(i)), Value(std::string(300, 'l'))},
                        nullptr))
                    return false;
            return true;
        }));
    }
    int64_t trackCount() {
        // Stays at -1 if the block does not run, so that cannot be mistaken for an empty library.
        int64_t n = -1;
        library->databaseConnectionAllowingWrites(
            false, [&n](SV3DatabaseConnection& c) { n = scalar(c, "SELECT COUNT(*) FROM item"); });
        return n;
    }
    // Returns null if the child could not be started, so callers check the result. The wait for
    // the marker keeps a test from looking for the child before it is ready.
    std::unique_ptr<testsupport::Process> startHolder(const std::string& marker) {
        testsupport::Process::Launch launch;
        launch.argv = {testsupport::builtProgram("tests/platform/medialib/medialib_child"), "hold",
                       libraryPath(), marker};
        launch.env = testsupport::environmentWith({});
        auto started = testsupport::Process::start(launch);
        EXPECT_TRUE(started.ok());
        if (!started.ok())
            return nullptr;
        auto process = std::move(started.value());
        EXPECT_TRUE(testsupport::waitUntil([&] { return exists(marker); }));
        return process;
    }
    std::shared_ptr<SV3Tunestack> library;
};

TEST_F(SV3DatabaseFilesTest, TruncateThenCoerceGivesAnEmptyLibrary) {
    addTracks(20);
    // Connections left open would keep cached pages and the -wal of a file that is about to lose
    // its contents.
    library->connectionPool().closeAllConnectionsAndWaitForBusyConnections(true);
    ASSERT_TRUE(SV3TruncateDatabase(libraryPath(), 1));
    struct stat st {};
    ASSERT_EQ(::stat(libraryPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_FALSE(exists(libraryPath() + "-wal"));
    EXPECT_FALSE(exists(libraryPath() + "-shm"));
    // SQLite accepts a file of zero length as an empty database, so coerce can build the tables
    // anew in place.
    coerce();
    EXPECT_EQ(trackCount(), 0);
    // A new SQLite database reports user_version 0, so 1 shows that coerce set up the schema and
    // did not just open the file.
    library->databaseConnectionAllowingWrites(
        false, [](SV3DatabaseConnection& c) { EXPECT_EQ(scalar(c, "PRAGMA user_version"), 1); });
}

TEST_F(SV3DatabaseFilesTest, ACopyOfALiveWALLibraryOpensCompleteAlone) {
    // The writer stays open, so the last commits live in the -wal file only.
    auto writer = library->connectionPool().connectionForWriting(true, false, false);
    ASSERT_TRUE(writer->executeUpdate("INSERT INTO item (title) VALUES ('in the wal')"));
    ASSERT_TRUE(exists(libraryPath() + "-wal"));
    const std::string copy = dir_.file("Copy.db");
    ASSERT_TRUE(SV3CopyDatabase(libraryPath(), copy));
    library->connectionPool().checkInDatabaseConnection(writer);
    // An empty -wal beside the copy is fine, but one with content would mean that the main file is
    // incomplete. The existence test comes first because file_size throws for a missing file.
    ASSERT_FALSE(exists(copy + "-wal") && std::filesystem::file_size(copy + "-wal") > 0);
    // Copying the main file alone to another name leaves any sibling behind, so the row found
    // below must be in the main file.
    std::filesystem::copy_file(copy, dir_.file("Alone.db"));
    auto alone = medialibtest::openWriter(dir_.file("Alone.db"));
    EXPECT_EQ(scalar(*alone, "SELECT COUNT(*) FROM item WHERE title = 'in the wal'"), 1);
    auto check = alone->executeQuery("PRAGMA integrity_check")->arrayRepresentation();
    EXPECT_EQ(check.at(0).asArray().at(0).asString(), "ok");
}

TEST_F(SV3DatabaseFilesTest, AProcessHoldingTheFileIsListed) {
    auto holder = startHolder(dir_.file("holder.ready"));
    ASSERT_TRUE(holder);
    auto pids = SV3GetProcessesWithOpenFileHandle(libraryPath());
    // Searched for, not compared with the whole list, because this process may have the library
    // open too.
    EXPECT_NE(std::find(pids.begin(), pids.end(), holder->pid()), pids.end());
    EXPECT_TRUE(SV3GetProcessesWithOpenFileHandle(dir_.file("nobody.db")).empty());
}

TEST_F(SV3DatabaseFilesTest, ThePactEndsTheHoldersButNotTheCaller) {
    auto holder = startHolder(dir_.file("holder.ready"));
    ASSERT_TRUE(holder);
    // This process holds the file as well.
    auto reader = library->connectionPool().connectionForWriting(false, false, false);
    ASSERT_TRUE(reader->executeQuery("SELECT 1"));
    SV3SuicidePact pact({libraryPath()});
    auto signalled = pact.execute();
    // The list names the child alone, although this process holds the file as well: the caller is
    // left out.
    EXPECT_EQ(signalled, std::vector<pid_t>{holder->pid()});
    // A process ended by a signal is reported as 128 plus the signal number, so SIGTERM, 15, gives
    // 143.
    EXPECT_EQ(holder->wait(std::chrono::seconds(10)), 128 + SIGTERM);
    library->connectionPool().checkInDatabaseConnection(reader);
}

// Whatever lies at a library path: a refusal or a caught exception, never a crash.
TEST_F(SV3DatabaseFilesTest, DamagedFilesRaiseOrFailButNeverCrash) {
    addTracks(400);
    library->connectionPool().closeAllConnectionsAndWaitForBusyConnections(true);
    const auto size = std::filesystem::file_size(libraryPath());
    // SQLite moves the -wal into the main file and removes it when the last connection closes. If
    // it were still here, the bytes read below would lack part of the library.
    ASSERT_FALSE(exists(libraryPath() + "-wal")) << "everything is in the main file";
    std::string pristine;
    {
        std::ifstream in(libraryPath(), std::ios::binary);
        pristine.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Takes the bytes by value, so the undamaged copy stays intact for the other cases.
    auto randomPage = [&](std::string bytes) {
        const size_t pages = bytes.size() / 4096;
        // Pages past the schema's, inside the track table.
        const size_t page = pages / 2 + random() % (pages / 4);
        for (size_t i = 0; i < 4096; ++i)
            bytes[page * 4096 + i] = char(random());
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool raises;
    };
    std::string header = pristine;
    // The replacement is exactly as long as the 16-byte string that opens an SQLite file, so the
    // rest of the file keeps its offsets.
    header.replace(0, 16, "not a database!!");
    const Case cases[] = {
        {"a random page of the track table", randomPage(pristine), true},
        {"another header", header, true},
        {"garbage", std::string(size, '\x5a'), true},
        {"another program's database", "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        library->connectionPool().closeAllConnectionsAndWaitForBusyConnections(true);
        // A -wal from the case before must not be paired with the new main file. Removing a file
        // that does not exist is no error here.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(libraryPath() + suffix);
        if (test.bytes.empty()) {
            auto other = medialibtest::openWriter(libraryPath());
            // A sound SQLite file whose item table has other columns. Nothing is damaged, so the
            // refusal has to come as false with an error, not as an exception.
            ASSERT_TRUE(other->executeUpdate("CREATE TABLE item (id INTEGER, what TEXT); INSERT "
                                             "INTO item VALUES (1, 'x')"));
        } else {
            // The stream is a temporary and closes at the end of this statement, so the bytes are
            // written out before the library opens the file.
            std::ofstream(libraryPath(), std::ios::binary)
                .write(test.bytes.data(), std::streamsize(test.bytes.size()));
        }
        bool raised = false;
        bool coerced = false;
        // Damage may show while coercing or only while reading. The full SELECT walks the whole
        // item table, so a bad page in its middle is reached even if coerce did not touch it.
        try {
            Error error;
            coerced = library->coerceValidDatabaseWithError(&error);
            if (coerced)
                library->databaseConnectionAllowingWrites(false, [](SV3DatabaseConnection& c) {
                    c.executeQuery("SELECT * FROM item")->arrayRepresentation();
                });
            else
                EXPECT_FALSE(error.domain().empty());
        } catch (const SV3DatabaseException& e) {
            raised = true;
            EXPECT_FALSE(e.description().empty());
        }
        EXPECT_EQ(raised, test.raises);
        if (!test.raises) {
            EXPECT_FALSE(coerced) << "its item table is not ours";
        }
        // The pool is usable after the exception: nothing stays handed out.
        auto diagnostic = library->connectionPool().generateDiagnostic();
        EXPECT_TRUE(diagnostic["busyWriters"].asArray().empty());
        EXPECT_TRUE(diagnostic["busyReaders"].asArray().empty());
    }
}

TEST_F(SV3DatabaseFilesTest, AssetsAreRemovedAndUsageCountsWhatIsLeft) {
    const std::string folder = dir_.file("assets");
    std::filesystem::create_directories(folder + "/sub");
    for (const char* name : {"a.m4a", "b.m4a", "sub/c.m4a"})
        std::ofstream(folder + "/" + name) << std::string(10000, 'a');
    // One of the three files lies in a subfolder, so reaching 30,000 bytes takes a recursive
    // count. The checks are bounds, which hold whether file lengths or allocated blocks are
    // counted.
    const uint64_t before = SV3GetDiskUsageForPath(folder);
    EXPECT_GE(before, 30000u);
    // The path that does not exist counts as removed, so two deleted files and one missing file
    // give 3.
    EXPECT_EQ(
        SV3DeleteAssetsAtPaths({folder + "/a.m4a", folder + "/sub/c.m4a", folder + "/gone.m4a"}),
        3u);
    EXPECT_TRUE(exists(folder + "/b.m4a"));
    EXPECT_FALSE(exists(folder + "/a.m4a"));
    EXPECT_LT(SV3GetDiskUsageForPath(folder), before);
    EXPECT_EQ(SV3GetDiskUsageForPath(dir_.file("nothing")), 0u);
}

} // namespace
