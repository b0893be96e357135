/*
 * Streams a phone's library into songvaultd through a named pipe, with mediasync writing at one
 * end while the import reads at the other. The pipe is made first, the sender started in the
 * background, and the import then run to its end. Both results must be good before the step
 * reports the progress, the revisions and the counts found in the library.
 */
#include "tools/watch/demo/SongvaultSyncSteps.h"

#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace watch::demo {

namespace {

constexpr const char* kLibrary = "/var/mobile/Media/Songvault/Library.db";
constexpr const char* kPipe = "/private/var/tmp/media-sync.fifo";
// SUBSTR from 7 drops "Track " and leaves the number. The cast makes MIN and MAX compare numbers,
// since as text "10" sorts before "9". Everything is joined into one text cell because value reads
// only that.
constexpr const char* kSynced =
    "SELECT COUNT(*) || ' synced tracks, Track ' || MIN(CAST(SUBSTR(title, 7) AS INTEGER)) || "
    "' to Track ' || MAX(CAST(SUBSTR(title, 7) AS INTEGER)) FROM item WHERE title LIKE 'Track %'";
constexpr const char* kPlaylists =
    "SELECT COUNT(*) || ' synced playlists' FROM container WHERE name LIKE 'Playlist %'";

using Lines = std::vector<std::string>;

// The first column of a query's one row, on a read-only transaction of its own.
std::string value(DemoRun& run, const char* sql) {
    auto read =
        run.run("songvaultctl", {"--root", run.root(), "begin", kLibrary, "2", "query", "T1", sql});
    const Lines lines = linesOf(read.out);
    if (!read.ok() || lines.size() != 2 || lines[1].rfind("query [[\"", 0) != 0)
        return "?";
    // The prefix checked above is 9 characters long, so this starts just inside the opening quote,
    // and the text ends at the next quote.
    const std::string shown = lines[1].substr(9);
    const size_t end = shown.find('"');
    return end == std::string::npos ? shown : shown.substr(0, end);
}

bool makePipe(DemoRun& run, const std::string& hostPipe) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(hostPipe).parent_path(), ignored);
    ::unlink(hostPipe.c_str());
    // mkfifo fails if the path already exists, which is why a pipe left by an earlier run is
    // removed first.
    if (::mkfifo(hostPipe.c_str(), 0600) != 0)
        return run.fail(std::string("the pipe could not be made: ") + std::strerror(errno));
    return true;
}

} // namespace

bool songvaultSyncStep(DemoRun& run) {
    const std::string pipe = run.hostPath(kPipe);
    if (!makePipe(run, pipe))
        return false;
    // The phone's side: 50 tracks and 3 playlists behind a header, in 512-byte writes.
    auto sender = run.start(
        "mediasync", {"--tracks", "50", "--playlists", "3", "--output", pipe, "--chunk", "512"});
    // Opening a pipe for reading or writing normally waits for the other end, so the sender must
    // already be running beside this call; run one after the other, the two would never meet.
    auto imported = run.run("songvaultctl", {"--root", run.root(), "import", "7", kLibrary,
                                             "sync-library=phone-library", "stream=" + pipe});
    // The sender is finished and the pipe removed before either result is looked at, so the
    // failure returns below leave neither behind.
    const auto sent = run.finish(*sender);
    ::unlink(pipe.c_str());
    const Lines lines = linesOf(imported.out);
    if (!imported.ok() || lines.empty() || lines.back().rfind("import I1 ok {", 0) != 0)
        return run.failed("the sync stream was not imported", imported);
    if (!sent.ok())
        return run.failed("mediasync could not send the stream", sent);
    const Lines progress = linesWith(imported.out, " progress ");
    Lines shown;
    // Keeps the first three and the last two: of 10 lines, those at 0, 1, 2, 8 and 9. Adding 2 to
    // i, rather than taking 2 from the unsigned size, avoids wrapping round when there are fewer
    // than two lines.
    for (size_t i = 0; i < progress.size(); ++i)
        if (i < 3 || i + 2 >= progress.size())
            shown.push_back(progress[i].substr(progress[i].rfind(' ') + 1));
    if (shown.size() == 5)
        shown.insert(shown.begin() + 3, "…");
    run.say("mediasync wrote 54 packages (a header, 50 tracks, 3 playlists) into a pipe; "
            "songvaultd read them and reported " +
            std::to_string(progress.size()) + " progress steps: " + joined(shown, ", "));
    run.say("the library's revisions: " + lines.back().substr(std::strlen("import I1 ok ")));
    run.say("the library now holds " + value(run, kSynced) + ", and " + value(run, kPlaylists));
    return true;
}

} // namespace watch::demo
