// A second process on a library file, for the tests that need one:
//   hold <path> <marker>                 opens the file, makes <marker>, waits to be ended;
//   crash-write <path> <commits> <marker> commits that many one-track transactions, then
//                                        leaves a large write open, makes <marker> and waits;
//   crash-import <path> <commits> <marker> finishes that many one-track import sessions, then
//                                        adds tracks in a session it never finishes, makes
//                                        <marker> and waits.
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3ImportSession.h"
#include "platform/medialib/SV3Tunestack.h"
#include "tests/platform/medialib/ImportTestItem.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace platform;
using namespace platform::medialib;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement, and the
// marker holds the pid before the wait starts. pause() returns after a handled signal, hence the
// loop. As this never returns, the callers' locals are never destroyed, and their connections and
// transactions stay open until the process is ended.
[[noreturn]] void waitToBeEnded(const std::string& marker) {
    std::ofstream(marker) << getpid() << "\n";
    for (;;)
        pause();
}

int hold(const std::string& path, const std::string& marker) {
    Error error;
    auto connection = SV3DatabaseConnection::open(path, false, &error);
    // SQLite can put off reading a file until the first statement, so a query runs before the
    // marker claims that the file is open.
    if (!connection || !connection->executeQuery("SELECT COUNT(*) FROM sqlite_master")) {
        std::fprintf(stderr, "medialib_child: cannot open %s\n", path.c_str());
        return 1;
    }
    waitToBeEnded(marker);
}

int crashWrite(const std::string& path, int commits, const std::string& marker) {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    auto library = SV3Tunestack::initWithPath(path);
    Error error;
    if (!library->coerceValidDatabaseWithError(&error)) {
        std::fprintf(stderr, "medialib_child: %s\n", error.description().c_str());
        return 1;
    }
    // Each row gets a transaction of its own, numbered from 1: with commits = 3 the titles are
    // "committed 1" to "committed 3".
    for (int i = 1; i <= commits; ++i)
        if (!library->performDatabaseTransactionWithBlock([i](SV3DatabaseConnection& c) {
                return c.executeUpdate("INSERT INTO item (title) VALUES (?)",
                                       {Value("committed " + std::to_string(i))}, nullptr);
            }))
            return 1;
    auto& pool = library->connectionPool();
    auto writer = pool.connectionForWriting(true, false, true);
    // Nothing pops this transaction, so every insert below stays uncommitted.
    if (!writer || !writer->pushTransaction())
        return 1;
    // Enough pages that some of them spill into the file before any commit.
    const std::string filler(2000, 'x');
    // 5000 rows of 2000 characters come to about 10 MB of text in one transaction.
    for (int i = 0; i < 5000; ++i)
        if (!writer->executeUpdate("INSERT INTO item (title, location) VALUES (?, ?)",
                                   {Value("uncommitted"), Value(filler)}, nullptr))
            return 1;
    waitToBeEnded(marker);
}

// The item carries just two properties, the title and the sync id.
std::shared_ptr<medialibtest::ImportTestItem> syncTrack(int64_t syncID, const std::string& title) {
    return medialibtest::importItem({{0x2000001, Value(title)}, {0x600000C, Value(syncID)}});
}

int crashImport(const std::string& path, int commits, const std::string& marker) {
    SV3Tunestack::disableAutomaticDatabaseValidation();
    auto library = SV3Tunestack::initWithPath(path);
    Error error;
    if (!library->coerceValidDatabaseWithError(&error)) {
        std::fprintf(stderr, "medialib_child: %s\n", error.description().c_str());
        return 1;
    }
    // Each session lives inside one transaction and announces the single track it adds. The &&
    // chain stops at the first step that fails, and the false it returns ends the program with 1.
    for (int i = 1; i <= commits; ++i)
        if (!library->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& c) {
                SV3ImportSession session(library, c, 1);
                return session.begin(1, false) &&
                       session.addTrack(syncTrack(i, "committed " + std::to_string(i))) &&
                       session.finish();
            }))
            return 1;
    auto writer = library->connectionPool().connectionForWriting(true, false, true);
    if (!writer)
        return 1;
    SV3ImportSession session(library, *writer, 1);
    if (!session.begin(5000, true))
        return 1;
    // Sync ids run from 1000 to 5999, clear of the finished tracks' ids 1, 2, 3 and so on while
    // commits stays below 1000. finish() is not called on this session.
    for (int i = 0; i < 5000; ++i)
        if (!session.addTrack(syncTrack(1000 + i, "unfinished " + std::string(500, 'x'))))
            return 1;
    waitToBeEnded(marker);
}

} // namespace

// argc counts the program name and the mode, so hold with its two arguments needs 4 and the crash
// modes with three need 5. An unknown mode or a wrong count falls through to the usage text and
// exit code 2, while a failure inside a mode gives 1.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 4)
        return hold(argv[2], argv[3]);
    if (mode == "crash-write" && argc == 5)
        return crashWrite(argv[2], std::atoi(argv[3]), argv[4]);
    if (mode == "crash-import" && argc == 5)
        return crashImport(argv[2], std::atoi(argv[3]), argv[4]);
    std::fprintf(stderr,
                 "usage: medialib_child hold PATH MARKER | crash-write PATH COMMITS MARKER | "
                 "crash-import PATH COMMITS MARKER\n");
    return 2;
}
