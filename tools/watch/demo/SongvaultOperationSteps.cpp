/*
 * Runs database operations through songvaultctl and prints the library's rows around them. Rows
 * are first put in with plain SQL, so that the operations shown have something to act on. Each
 * operation goes through one helper, and the step ends unless the answer is exactly "operation
 * ok". The row listings are only shown, not compared with expected values.
 */
#include "tools/watch/demo/SongvaultOperationSteps.h"

#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <string>
#include <vector>

namespace watch::demo {

namespace {

constexpr const char* kLibrary = "/var/mobile/Media/Songvault/Library.db";
constexpr const char* kTracks = "SELECT item_pid, title FROM item ORDER BY item_pid";
constexpr const char* kPlaylists =
    "SELECT container_pid, name, sync_id FROM container ORDER BY container_pid";

using Lines = std::vector<std::string>;

// The rows of one query, on a read-only transaction of their own.
std::string rows(DemoRun& run, const char* sql) {
    auto read =
        run.run("songvaultctl", {"--root", run.root(), "begin", kLibrary, "2", "query", "T1", sql});
    const Lines lines = linesOf(read.out);
    if (!read.ok() || lines.size() != 2 || lines[1].rfind("query ", 0) != 0)
        return "";
    // Cuts the leading "query " (6 characters) and the trailing " ok" (3), so that query
    // [[1001,"First Song"]] ok becomes [[1001,"First Song"]].
    const std::string shown = lines[1].substr(6);
    return shown.size() > 3 ? shown.substr(0, shown.size() - 3) : shown;
}

// The words are the operation's type, the library and then the arguments of that type, in the
// order songvaultctl gets them; the last parameter is the message reported on failure.
bool operation(DemoRun& run, const Lines& words, const char* what) {
    Lines args = {"--root", run.root(), "operation"};
    args.insert(args.end(), words.begin(), words.end());
    auto done = run.run("songvaultctl", args);
    if (!done.ok() || linesOf(done.out) != Lines{"operation ok"})
        return run.failed(what, done);
    return true;
}

} // namespace

bool songvaultOperationStep(DemoRun& run) {
    // A track, two synced playlists and a local one.
    if (!operation(run,
                   {"3", kLibrary,
                    "sql=INSERT OR REPLACE INTO item (item_pid, title) VALUES (1002, 'Second "
                    "Song')",
                    "sql=INSERT INTO container (container_pid, name, sync_id, is_source_remote) "
                    "VALUES (2001, 'Synced Mix', 71, 1), (2002, 'Synced Run', 72, 1), (2003, "
                    "'On the Watch', 0, 0)"},
                   "the track and the playlists could not be made"))
        return false;
    // Read after the setup and before the update, so that track 1002 is already listed with its
    // old title.
    const std::string tracksBefore = rows(run, kTracks);
    if (!operation(run,
                   {"2", kLibrary, "class=SV3Track", "ids=1002", "props=title",
                    "values=s:Second Song (Live)"},
                   "the property update did not go through"))
        return false;
    run.say("type 2 set the title of track 1002: " + tracksBefore + " -> " + rows(run, kTracks));
    // The setup gave playlists 2001 and 2002 a sync id and the remote flag and gave 2003 neither,
    // so this listing has both kinds before the removal.
    const std::string playlistsBefore = rows(run, kPlaylists);
    if (!operation(run, {"7", kLibrary, "attr:SVDatabaseOperationAttributeTrackSourceKey=1"},
                   "the playlist removal did not go through"))
        return false;
    run.say("type 7 took the sync source out of every playlist; those left without a remote "
            "source went:");
    run.say("    before " + playlistsBefore);
    run.say("    after  " + rows(run, kPlaylists));
    return true;
}

} // namespace watch::demo
