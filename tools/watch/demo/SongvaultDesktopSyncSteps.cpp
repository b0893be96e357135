/*
 * Plays a desktop computer's sync against the library in two imports and reports the rows they
 * leave. The operation files are written first, because the import command passes only the library
 * and an anchor and names no file. The second import depends on the first: its mapping is built
 * from the persistent ids the desktop tracks have in the library, read back by query. A failed
 * write or import ends the step, while a failed query only shows as "?".
 */
#include "tools/watch/demo/SongvaultDesktopSyncSteps.h"

#include "platform/foundation/PropertyList.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace watch::demo {

namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using Lines = std::vector<std::string>;

constexpr const char* kLibrary = "/var/mobile/Media/Songvault/Library.db";
constexpr const char* kSyncDirectory = "/private/var/mobile/Media/Cantrel_Control/Sync/Media/";
constexpr const char* kMapping = "/private/var/mobile/Media/CloudIDs/desktop.plist";

// One column of a query's rows, on a read-only transaction of its own.
std::string rows(DemoRun& run, const std::string& sql) {
    // A good answer is two lines, one for the begin and one for the query. The query must give a
    // single text cell, which is why the callers fold their rows with group_concat.
    auto read =
        run.run("songvaultctl", {"--root", run.root(), "begin", kLibrary, "2", "query", "T1", sql});
    const Lines lines = linesOf(read.out);
    if (!read.ok() || lines.size() != 2)
        return "?";
    // The one text cell of `query [["…"]] ok`.
    const size_t open = lines[1].find('"');
    // Searching from the end keeps quotes inside the cell, as the text runs from the first quote
    // of the line to the last. An empty cell gives an empty string, not "?", since its closing
    // quote still comes after the opening one.
    const size_t close = lines[1].rfind('"');
    return open != std::string::npos && close > open ? lines[1].substr(open + 1, close - open - 1)
                                                     : "?";
}

Value track(long long pid, const std::string& title) {
    return Value(
        Dictionary{{"operation", Value("insert_track")},
                   {"pid", Value(pid)},
                   {"item", Value(Dictionary{{"title", Value(title)}, {"is_song", Value(true)}})}});
}

// Takes a device path and maps it to the host itself, so callers use the same paths they give to
// songvaultctl. A directory that cannot be made is not reported on its own; the write after it
// fails instead.
bool writePlist(DemoRun& run, const std::string& devicePath, const Value& plist) {
    const std::string path = run.hostPath(devicePath);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!platform::writePropertyListFile(path, plist, platform::PropertyListFormat::Xml).ok())
        return run.fail("could not write " + devicePath);
    return true;
}

// Sync_1 adds tracks 901 to 904, titled Desk 1 to Desk 4, and a playlist; Sync_2 holds the
// database information. Sync_2 is not written if Sync_1 fails.
bool placeOperationFiles(DemoRun& run) {
    Array tracks;
    for (long long pid = 1; pid <= 4; ++pid)
        tracks.push_back(track(900 + pid, "Desk " + std::to_string(pid)));
    // The playlist refers to the tracks by the pids given above, so the two must change together.
    // Its members are out of pid order and leave one track out: 904, 902, 901 are Desk 4, Desk 2
    // and Desk 1.
    tracks.push_back(
        Value(Dictionary{{"operation", Value("insert_playlist")},
                         {"pid", Value(990)},
                         {"container", Value(Dictionary{{"name", Value("Desk Mix")}})},
                         {"item_to_container", Value(Array{Value(904), Value(902), Value(901)})}}));
    const Value info(Dictionary{
        {"operation", Value("update_db_info")},
        {"pid", Value(77)},
        {"db_info",
         Value(Dictionary{{"audio_language", Value(2)},
                          {"velbin_ids", Value(Dictionary{{"1001", Value("desk")}})}})}});
    return writePlist(run, std::string(kSyncDirectory) + "Sync_1.plist",
                      Value(Dictionary{{"operations", Value(tracks)}})) &&
           writePlist(run, std::string(kSyncDirectory) + "Sync_2.plist",
                      Value(Dictionary{{"operations", Value(Array{info})}}));
}

// "a,b,c" as its parts.
Lines cells(const std::string& text) {
    Lines out;
    // The end of the text counts as a last comma: for "a,b" the starts are 0 and 2, then 4, which
    // is past the size of 3 and ends the loop. Empty text gives no parts rather than one empty
    // part.
    for (size_t start = 0; !text.empty() && start <= text.size();) {
        const size_t comma = std::min(text.find(',', start), text.size());
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

} // namespace

bool songvaultDesktopSyncStep(DemoRun& run) {
    if (!placeOperationFiles(run))
        return false;
    auto synced = run.run("songvaultctl",
                          {"--root", run.root(), "import", "5", kLibrary, "anchor=desk-anchor-1"});
    const Lines lines = linesOf(synced.out);
    // This import's answer carries more text after "ok", so only the start of its last line is
    // compared and the rest goes into the report.
    if (!synced.ok() || lines.empty() || lines.back().rfind("import I1 ok", 0) != 0)
        return run.failed("the desktop sync was not imported", synced);
    run.say("two operation files (four tracks and a playlist, then the database information) "
            "imported as source 5: " +
            lines.back().substr(std::string("import I1 ok ").size()));
    run.say("desktop tracks: " +
            rows(run, "SELECT group_concat(i.title, ', ') FROM item i JOIN item_store s ON "
                      "s.item_pid = i.item_pid WHERE s.desktop_id != 0"));
    run.say("the playlist's members, in order: " +
            rows(run, "SELECT group_concat(i.title, ', ') FROM container_item ci JOIN container c "
                      "ON c.container_pid = ci.container_pid JOIN item i ON i.item_pid = "
                      "ci.item_pid WHERE c.name = 'Desk Mix' ORDER BY ci.position"));
    run.say("the commit record: " +
            rows(run, "SELECT group_concat(key || '=' || value, ', ') FROM db_properties WHERE "
                      "key LIKE 'SVSyncClient%'"));

    // This group_concat keeps its default separator, a bare comma, because that is what cells
    // splits on; the ', ' of the other queries would leave a space in front of the later ids. The
    // ids are written in hexadecimal, as printf's %x gives them.
    const Lines pids = cells(
        rows(run, "SELECT group_concat(printf('%x', i.item_pid)) FROM item i JOIN item_store s ON "
                  "s.item_pid = i.item_pid WHERE s.desktop_id != 0"));
    Array mapping;
    // Counted up before each use, so four tracks get the cloud ids 5001 to 5004.
    long long cloud = 5000;
    for (const auto& pid : pids)
        mapping.push_back(
            Value(Dictionary{{"persistent-id", Value(pid)}, {"cloud-id", Value(++cloud)}}));
    if (!writePlist(run, kMapping, Value(Dictionary{{"tracks", Value(mapping)}})))
        return false;
    auto mapped = run.run("songvaultctl", {"--root", run.root(), "import", "9", kLibrary,
                                           std::string("track-data=@") + kMapping});
    if (!mapped.ok() || linesOf(mapped.out).empty() || linesOf(mapped.out).back() != "import I1 ok")
        return run.failed("the cloud-id mapping was not imported", mapped);
    run.say("a cloud-id mapping for the same " + std::to_string(pids.size()) +
            " tracks imported as source 9; their cloud-library ids: " +
            rows(run, "SELECT group_concat(s.store_longtale_id, ', ') FROM item_store s WHERE "
                      "s.desktop_id != 0"));
    return true;
}

} // namespace watch::demo
