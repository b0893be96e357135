// Backup and restore through songvaultctl's steps against the running daemon: what an archive
// holds and is named, which archives stay, what a restore puts back and removes, and the
// archives and manifests a restore refuses before it replaces anything.
#include "platform/foundation/PropertyList.h"
#include "platform/mediaservices/JTRZipArchive.h"
#include "tests/platform/extractor/ArchiveBuilder.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// A path as the device sees it. The tests turn it into a real one with host() before they touch
// files.
constexpr const char* kBackups = "/private/var/mobile/Media/Songvault/Backups";
// Lies beside the Media folder, not below it, so a manifest that names it points out of the media
// tree.
constexpr const char* kOutsideTarget = "/private/var/mobile/Target.db";
// Planted by the hostile cases; the newest name there is, whatever the clock says.
constexpr const char* kPlanted = "Library_2099-01-01-000000";

// A file that cannot be opened reads as an empty string, so comparing contents says something only
// when the expected bytes are not empty.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. It neither creates missing folders nor reports a failure, so the
// folder has to exist first.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string manifestBytes(const platform::Dictionary& manifest) {
    auto data = platform::writeXmlPropertyList(platform::Value(manifest));
    return data.ok() ? std::string(data->begin(), data->end()) : std::string();
}

// Carries just the two keys that say what to restore and where; the manifests of real backups have
// a DateCreated too. Without names the list is present but empty, which one of the refused cases
// relies on.
platform::Dictionary manifestFor(const std::string& original, const Lines& names) {
    platform::Array list;
    for (const auto& name : names)
        list.push_back(platform::Value(name));
    return {{"OriginalDatabasePath", platform::Value(original)},
            {"DatabaseFilenames", platform::Value(std::move(list))}};
}

class SongvaultdBackupProcessTest : public SongvaultdProcessFixture {
protected:
    std::string backups() const { return host(kBackups); }
    // The archives' names, sorted.
    Lines archives() const {
        Lines names;
        std::error_code ec;
        // With the error code a missing folder gives an empty list instead of an exception, as
        // before the first backup. Only the last extension counts, so a name ending in
        // ".svbackup.txt" is left out.
        for (const auto& entry : fs::directory_iterator(backups(), ec))
            if (entry.path().extension() == ".svbackup")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The archive extracted beside the root; its top folder's entries, sorted.
    Lines extract(const std::string& archive, const std::string& into) const {
        auto zip = platform::mediaservices::JTRZipArchive::initWithContentsOfFile(backups() + "/" +
                                                                                  archive);
        platform::Error error;
        // The null check comes first, so an archive that cannot be opened fails the expectation
        // without being dereferenced.
        EXPECT_TRUE(zip && zip->decompressToPath(into, &error)) << error.description();
        Lines entries;
        std::error_code ec;
        // Walks all levels and includes the top folder itself, so comparing the whole list also
        // reveals a stray file beside or below the expected ones.
        for (const auto& entry : fs::recursive_directory_iterator(into, ec))
            entries.push_back(fs::relative(entry.path(), into).string());
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    // An unreadable manifest fails the test but still returns an empty dictionary, so the caller's
    // later checks run and fail on their own.
    platform::Dictionary manifestAt(const std::string& path) const {
        auto value = platform::readPropertyListFile(path);
        EXPECT_TRUE(value.ok() && value->isDictionary());
        return value.ok() && value->isDictionary() ? value->asDictionary() : platform::Dictionary{};
    }
    std::string rows() { return column(kLibrary, "SELECT count(*) FROM t").at(0); }
    void renameArchive(const std::string& from, const std::string& to) {
        fs::rename(backups() + "/" + from, backups() + "/" + to);
    }
    // Searches everything logged so far, not just the last step, so an expected count of 1 also
    // rules out an earlier occurrence.
    size_t logCount(const std::string& text) const {
        const std::string log = daemonLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    // Returns once the marker file handed to the child exists. Going on sooner could let a restore
    // run before anyone holds the library. The result is null if the child did not start, so
    // callers assert it.
    std::unique_ptr<testsupport::Process> startHolder() {
        const std::string marker = device.scratch("holder.ready");
        auto launch =
            device.launch({testsupport::builtProgram("tests/platform/medialib/medialib_child"),
                           "hold", host(kLibrary), marker});
        auto holder = testsupport::Process::start(launch);
        EXPECT_TRUE(holder.ok());
        EXPECT_TRUE(testsupport::waitUntil([&] { return fs::exists(marker); }));
        return holder.ok() ? std::move(*holder) : nullptr;
    }
    // songvaultctl holding the lock from its own process until the test kills it.
    std::unique_ptr<testsupport::Process> lockHolder() {
        // The output goes to a file so that it can be polled while the process is still running;
        // its "lock ok" line tells that the lock is in force.
        const std::string out = device.scratch("locker.out");
        auto launch = device.launch({program(kAllowed), "lock", "holding test", "hold"});
        launch.stdoutPath = out;
        auto holder = testsupport::Process::start(launch);
        EXPECT_TRUE(holder.ok());
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return testsupport::readText(out).find("lock ok") != std::string::npos; }));
        return holder.ok() ? std::move(*holder) : nullptr;
    }
};

// A library in write-ahead mode, with rows only its log holds yet, goes in as one file that
// holds them; the archive, its folder and its manifest carry their names; the library is
// unlocked again after.
TEST_F(SongvaultdBackupProcessTest, AWriteAheadLibraryIsArchivedAsOneNamedMainFile) {
    // This connection stays open until the backup is done. Closing the last connection to a
    // write-ahead database moves the log into the main file and deletes it, and with automatic
    // checkpoints off nothing on this connection does so earlier. Otherwise the new row could
    // already be in the main file and the test would prove nothing about the log.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(host(kLibrary).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "INSERT INTO t VALUES (10, 'in the log only')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(fs::exists(host(kLibrary) + "-wal"));
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(steps(kAllowed, {"backup", kLibrary, "lock", "after", "unlock"}),
              (Lines{"backup ok", "lock ok", "unlock ok"}))
        << daemonLog();
    sqlite3_close(db);

    const Lines names = archives();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(names[0], std::regex(R"(Library_\d{4}-\d\d-\d\d-\d{6}\.svbackup)")))
        << names[0];
    // Cuts the nine characters of the extension: "Library_2030-01-01-000000.svbackup" becomes
    // "Library_2030-01-01-000000", and the folder inside the archive is that name with "_files"
    // added.
    const std::string base = names[0].substr(0, names[0].size() - std::strlen(".svbackup"));
    const std::string into = device.scratch("extracted");
    // The exact list also shows that no "-wal" or "-shm" file was packed beside the main file.
    EXPECT_EQ(extract(names[0], into), (Lines{base + "_files", base + "_files/BackupManifest.plist",
                                              base + "_files/Library.db"}));
    auto manifest = manifestAt(into + "/" + base + "_files/BackupManifest.plist");
    EXPECT_EQ(manifest["OriginalDatabasePath"], platform::Value(std::string(kLibrary)));
    EXPECT_EQ(manifest["DatabaseFilenames"],
              platform::Value(platform::Array{platform::Value("Library.db")}));
    ASSERT_TRUE(manifest["DateCreated"].isDate());
    // Named by its own date, in local time.
    const std::time_t created = std::time_t(manifest["DateCreated"].asDate().unixSeconds());
    // Both times are whole seconds, and one second of slack is allowed: with a start at 1000, a
    // creation time of 999 passes and 998 fails.
    EXPECT_GE(created + 1, before);
    std::tm local{};
    ::localtime_r(&created, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    EXPECT_EQ(names[0], std::string("Library_") + stamp + ".svbackup");

    sqlite3* copy = nullptr;
    // Opened read-only, so a missing file is an error here instead of being created as an empty
    // database.
    ASSERT_EQ(sqlite3_open_v2((into + "/" + base + "_files/Library.db").c_str(), &copy,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(copy, "SELECT count(*) FROM t", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The library starts with 10 rows and one was added to the log. A result of 10 would mean that
    // the log was left behind.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 11);
    sqlite3_finalize(stmt);
    sqlite3_close(copy);
    EXPECT_FALSE(fs::exists(backups() + "/" + base + "_files")) << "the work folder is removed";
}

// Without a main file the journal files go in as they are; names that merely contain the
// library's name are not the library's.
TEST_F(SongvaultdBackupProcessTest, ALibraryOfOnlyLogsIsArchivedFileByFile) {
    const std::string folder = fs::path(host(kLibrary)).parent_path();
    fs::remove(host(kLibrary));
    writeBytes(folder + "/Library.db-wal", "log bytes");
    writeBytes(folder + "/Library.db-shm", "index bytes");
    // One name ends with the library's name and the next begins with it, so matching by suffix
    // alone or by prefix alone would pack a file too many.
    writeBytes(folder + "/OldLibrary.db", "another library");
    writeBytes(folder + "/Library.db.bak", "a copy");
    EXPECT_EQ(steps(kAllowed, {"backup", kLibrary}), Lines{"backup ok"}) << daemonLog();
    const Lines names = archives();
    ASSERT_EQ(names.size(), 1u);
    const std::string base = names[0].substr(0, names[0].size() - std::strlen(".svbackup"));
    const std::string into = device.scratch("extracted");
    EXPECT_EQ(extract(names[0], into),
              (Lines{base + "_files", base + "_files/BackupManifest.plist",
                     base + "_files/Library.db-shm", base + "_files/Library.db-wal"}));
    auto manifest = manifestAt(into + "/" + base + "_files/BackupManifest.plist");
    // Collected in a set because the order of the names in the manifest does not matter here.
    std::set<std::string> listed;
    for (const auto& name : manifest["DatabaseFilenames"].asArray())
        listed.insert(name.asString());
    EXPECT_EQ(listed, (std::set<std::string>{"Library.db-shm", "Library.db-wal"}));
    EXPECT_EQ(readBytes(into + "/" + base + "_files/Library.db-wal"), "log bytes");
}

// Two archives stay: the third backup deletes the one made first, whatever the names say;
// files without the extension are never counted or deleted.
TEST_F(SongvaultdBackupProcessTest, TheThirdBackupDeletesTheOldestByCreationDate) {
    // The first name holds the extension in its middle and has the earliest date, so a search for
    // ".svbackup" anywhere in the name would take it for the oldest backup.
    const Lines others = {"Library_2000-01-01-000000.svbackup.txt", "notes.zip"};
    ASSERT_EQ(steps(kAllowed, {"backup", kLibrary}), Lines{"backup ok"});
    ASSERT_EQ(archives().size(), 1u);
    // The archive made first gets the later date in its name, and the second one gets 2010 below,
    // so order by name and order by creation disagree. The rename also keeps the next backup from
    // meeting the same name, since names differ only by the second.
    renameArchive(archives()[0], "Library_2030-01-01-000000.svbackup");
    ASSERT_EQ(steps(kAllowed, {"backup", kLibrary}), Lines{"backup ok"});
    const Lines two = archives();
    ASSERT_EQ(two.size(), 2u);
    // Picks the second backup by exclusion. Its position in the sorted list depends on whether
    // today's date sorts before or after 2030.
    renameArchive(two[0] == "Library_2030-01-01-000000.svbackup" ? two[1] : two[0],
                  "Library_2010-01-01-000000.svbackup");
    for (const auto& other : others)
        writeBytes(backups() + "/" + other, "not a backup");

    ASSERT_EQ(steps(kAllowed, {"backup", kLibrary}), Lines{"backup ok"}) << daemonLog();
    const Lines left = archives();
    ASSERT_EQ(left.size(), 2u);
    // Deleting by name would have removed this one. The third backup carries the current date,
    // sorts after 2010 and so is the other entry left.
    EXPECT_EQ(left[0], "Library_2010-01-01-000000.svbackup");
    EXPECT_NE(left[1], "Library_2030-01-01-000000.svbackup");
    for (const auto& other : others)
        EXPECT_TRUE(fs::exists(backups() + "/" + other)) << other;
    EXPECT_EQ(logCount("Deleting oldest backup at path: " + backups() +
                       "/Library_2030-01-01-000000.svbackup"),
              1u)
        << daemonLog();
}

// The archive made last comes back, not the one whose name sorts last; the journal files of
// the library it replaces go first, and a process holding the library is ended.
TEST_F(SongvaultdBackupProcessTest, RestoringTheNewestRemovesStaleSiblingsAndEndsHolders) {
    // The three states differ in their row counts: the first archive holds 10 rows, the second 7,
    // and the library is then emptied. At the end 7 means the archive made last, 10 the one with
    // the last name, and 0 that nothing was restored.
    ASSERT_EQ(steps(kAllowed, {"backup", kLibrary}), Lines{"backup ok"});
    renameArchive(archives()[0], "Library_2030-01-01-000000.svbackup");
    ASSERT_EQ(exec(kLibrary, "DELETE FROM t WHERE n >= 7"), "");
    ASSERT_EQ(steps(kAllowed, {"backup", kLibrary}), Lines{"backup ok"});
    ASSERT_EQ(exec(kLibrary, "DELETE FROM t"), "");
    // Started before the stale journals are written, so that it takes hold of the library without
    // them.
    auto holder = startHolder();
    ASSERT_TRUE(holder);
    const std::string folder = fs::path(host(kLibrary)).parent_path();
    for (const char* stale : {"-wal", "-shm", "-journal"})
        writeBytes(host(kLibrary) + stale, "stale");

    EXPECT_EQ(steps(kAllowed, {"restore", kLibrary}), Lines{"restore ok"}) << daemonLog();
    // 128 plus the signal number is the usual status of a process ended by a signal; SIGTERM is
    // 15, which makes 143.
    EXPECT_EQ(holder->wait(std::chrono::seconds(10)), 128 + SIGTERM);
    EXPECT_EQ(logCount("Killing media library clients to prepare for restore..."), 1u);
    // Checked before the rows are counted, because opening the library through SQLite can itself
    // create or remove such files.
    for (const char* stale : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(host(kLibrary) + stale)) << stale;
    EXPECT_EQ(rows(), "7");
    EXPECT_EQ(archives().size(), 2u) << "a restore keeps its archives";
    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
}

TEST_F(SongvaultdBackupProcessTest, RestoringFromAnEmptyFolderIsFileError4) {
    const Lines answer = steps(kAllowed, {"restore", kLibrary});
    ASSERT_EQ(answer.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix with the code and leaves the wording after it open.
    EXPECT_EQ(answer[0].rfind("restore error 4 ", 0), 0u) << answer[0];
    EXPECT_EQ(logCount("Latest backup files does not exist"), 1u) << daemonLog();
    EXPECT_EQ(rows(), "10");
}

// Neither request takes the lock from its holder; each answers with the lock in force.
TEST_F(SongvaultdBackupProcessTest, ALockHeldForAnotherReasonRefusesBoth) {
    auto holder = lockHolder();
    ASSERT_TRUE(holder);
    EXPECT_EQ(steps(kAllowed, {"backup", kLibrary, "restore", kLibrary}),
              (Lines{"backup error 1000 Database is already locked. (Reason = holding test)",
                     "restore error 1000 Database is already locked. (Reason = holding test)"}));
    EXPECT_EQ(logCount("Failed to lock database for backup."), 1u) << daemonLog();
    EXPECT_EQ(logCount("Failed to lock database for restore."), 1u);
    EXPECT_TRUE(archives().empty());
    // The holder does not finish by itself, so it is killed and then waited for before the fixture
    // is taken down.
    holder->kill(SIGKILL);
    holder->wait(std::chrono::seconds(10));
}

TEST_F(SongvaultdBackupProcessTest, PathsOutsideTheMediaTreeAreRefused) {
    // The path begins with the media folder but resolves to "/private/var/mobile/Outside.db", so
    // comparing prefixes without resolving ".." would let it through. As the path comes from the
    // request and not from an archive, the answer is error 200 and not file error 4.
    for (const char* step : {"backup", "restore"})
        EXPECT_EQ(
            steps(kAllowed, {step, "/private/var/mobile/Media/../Outside.db"}),
            Lines{std::string(step) + " error 200 Database path is outside the media library."});
    EXPECT_TRUE(archives().empty());
}

// An archive from disk decides nothing by itself: a restore that would write outside the
// media tree, through a link, under a name that is not the library's, or from an archive
// that does not hold what its manifest says, fails with file error 4 and leaves the library,
// its journal and everything outside as they were.
TEST_F(SongvaultdBackupProcessTest, HostileArchivesAndManifestsReplaceNothing) {
    ASSERT_EQ(exec(kOutsideTarget, "CREATE TABLE keep(x); INSERT INTO keep VALUES (1)"), "");
    const std::string elsewhere = host("/private/var/mobile/Elsewhere");
    fs::create_directories(elsewhere);
    // Both links lie inside the media tree and lead out of it, so a path through them looks right
    // as text. The folder they reach starts empty, which makes anything written there visible.
    fs::create_directory_symlink(elsewhere, host("/private/var/mobile/Media/Away"));
    fs::create_symlink(host(kOutsideTarget), host("/private/var/mobile/Media/Songvault/Linked.db"));
    const std::string journal = host(kLibrary) + "-journal";
    // Taken once, before the first case, so each case is compared with the untouched state and not
    // with what the case before it left.
    const std::string target = readBytes(host(kOutsideTarget));
    const std::string library = readBytes(host(kLibrary));
    // Follows the layout of a real archive, whose top folder has the archive's own name plus
    // "_files", so that a case is not refused merely for an unfamiliar folder.
    const std::string top = std::string(kPlanted) + "_files/";
    const std::string database = "a replacement database";
    using B = ArchiveBuilder;
    struct Case {
        const char* name;
        std::vector<B::Entry> entries;
    };
    // Puts the manifest in front of the other entries. The list is taken by value, so the change
    // stays in the copy that is returned.
    auto withManifest = [&](const platform::Dictionary& manifest, std::vector<B::Entry> more) {
        more.insert(more.begin(), B::file(top + "BackupManifest.plist", manifestBytes(manifest)));
        return more;
    };
    // The first four cases vary the path of the database to replace, the next four the list of
    // file names, then two the entries of the archive, and the last has no manifest. In the
    // second, "Media/../Target.db" resolves to the same file that the first names directly.
    const std::vector<Case> cases = {
        {"outside the media root", withManifest(manifestFor(kOutsideTarget, {"Target.db"}),
                                                {B::file(top + "Target.db", database)})},
        {"climbing out of it",
         withManifest(manifestFor("/private/var/mobile/Media/../Target.db", {"Target.db"}),
                      {B::file(top + "Target.db", database)})},
        {"through a linked folder",
         withManifest(manifestFor("/private/var/mobile/Media/Away/Library.db", {"Library.db"}),
                      {B::file(top + "Library.db", database)})},
        {"onto a linked file",
         withManifest(manifestFor("/private/var/mobile/Media/Songvault/Linked.db", {"Linked.db"}),
                      {B::file(top + "Linked.db", database)})},
        {"a name with folders", withManifest(manifestFor(kLibrary, {"../../Target.db"}),
                                             {B::file(top + "Library.db", database)})},
        {"a name other than the library's",
         withManifest(manifestFor(kLibrary, {"Other.db"}), {B::file(top + "Other.db", database)})},
        {"a named file missing",
         withManifest(manifestFor(kLibrary, {"Library.db", "Library.db-wal"}),
                      {B::file(top + "Library.db", database)})},
        {"no database file", withManifest(manifestFor(kLibrary, {}), {})},
        {"an entry leaving the folder",
         withManifest(manifestFor(kLibrary, {"Library.db"}),
                      {B::file(top + "Library.db", database),
                       B::file(top + "../../../../../Target.db", database)})},
        {"a link in the archive",
         withManifest(manifestFor(kLibrary, {"Library.db"}),
                      {B::symlink(top + "Library.db", host(kOutsideTarget))})},
        {"no manifest", {B::file(top + "Library.db", database)}},
    };
    for (const auto& c : cases) {
        // Names the case in every failure message below. A failed assertion on the number of
        // answers ends the whole test, so the remaining cases are then not run.
        SCOPED_TRACE(c.name);
        // Written anew for each case. A restore that goes through removes the journal, so finding
        // it intact shows that the refusal came before that cleanup.
        writeBytes(journal, "journal");
        B builder(B::Format::Zip);
        for (const auto& entry : c.entries)
            builder.add(entry);
        const auto bytes = builder.build();
        // No backup has been made in this test, so the folder may not exist yet, and writing the
        // archive would then fail without a word.
        fs::create_directories(backups());
        // Each case overwrites the same name, so the archive under test is the only one there and
        // a restore cannot pick another.
        writeBytes(backups() + "/" + kPlanted + ".svbackup",
                   std::string(bytes.begin(), bytes.end()));
        const Lines answer = steps(kAllowed, {"restore", kLibrary});
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].rfind("restore error 4 ", 0), 0u) << answer[0];
        EXPECT_EQ(readBytes(host(kLibrary)), library);
        EXPECT_EQ(readBytes(journal), "journal");
        EXPECT_EQ(readBytes(host(kOutsideTarget)), target);
        // Would hold a file if the restore had followed the linked folder. The two checks after it
        // cover a file put down inside the media tree under a name that is not the library's.
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(fs::exists(host("/private/var/mobile/Media/Songvault/Other.db")));
        EXPECT_FALSE(fs::exists(host("/private/var/mobile/Media/Target.db")));
    }
    // Takes the place of the last planted archive. Bytes that cannot be opened as an archive at
    // all must end in the same file error as a readable archive with wrong contents.
    writeBytes(backups() + "/" + kPlanted + ".svbackup", "not a zip archive");
    EXPECT_EQ(steps(kAllowed, {"restore", kLibrary})[0].rfind("restore error 4 ", 0), 0u);
    EXPECT_EQ(readBytes(host(kLibrary)), library);
}

} // namespace
} // namespace svdtest
