/*
 * Builds a purchase history as two QTAP payloads in memory, writes them to the media folder and
 * has songvaultctl import them as source 1. Tracks and playlist are tied together by purchase ids
 * counted from one shared constant. The import must end in a plain ok; after that the step reports
 * the progress lines and queries the library for what arrived. Those queries are for show, and one
 * that fails prints "?" without failing the step.
 */
#include "tools/watch/demo/SongvaultPurchaseSteps.h"

#include "platform/medialib/SV3QTAPPayloadWriter.h"
#include "platform/qtap/QTAPCode.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace watch::demo {

namespace {

namespace pm = platform::medialib;
using platform::QTAP::QTAPCode;
using Lines = std::vector<std::string>;

constexpr const char* kLibrary = "/var/mobile/Media/Songvault/Library.db";
constexpr const char* kTracks = "/private/var/mobile/Media/Purchases/tracks.qtap";
constexpr const char* kPlaylists = "/private/var/mobile/Media/Purchases/playlists.qtap";
// Purchase ids count up by one from here, so 20 tracks take 9001 to 9020. The playlist names its
// members by the same ids.
constexpr int64_t kFirstPurchase = 9001;
constexpr int kTrackCount = 20;

// Sections, listings, entries and containers nest in the payload, so each one begun here has to be
// ended, innermost first, before the data is taken.
platform::Data purchasedTracks() {
    pm::SV3QTAPPayloadWriter payload;
    payload.beginSection(QTAPCode("adbs"), 1, kTrackCount);
    payload.beginListing();
    for (int i = 0; i < kTrackCount; ++i) {
        const std::vector<pm::SV3QTAPProperty> track = {
            {0x2000001, "Purchase " + std::to_string(i + 1)},
            {0x1000001, int64_t(1)},
            {0x6000006, kFirstPurchase + i},
            {0x6000010, int64_t(0)}, // filled in with the request's account
            {0x200001A, int64_t(0)}};
        // The last argument leaves the entry open, so that the codes below are written inside it.
        // Of the two endContainer calls after the version loop, the first closes the list of
        // versions and the second closes this entry.
        payload.addEntry(track, {}, true);
        payload.writer().writeInteger(QTAPCode("mavl"), 1, 1);
        // Two downloadable versions; the one of the preferred quality is kept.
        payload.writer().beginContainer(QTAPCode("aefl"));
        for (const auto& [quality, codec] : {std::pair{0, "mp4a"}, std::pair{1, "alac"}}) {
            payload.writer().beginContainer(QTAPCode("aeif"));
            payload.writer().writeInteger(QTAPCode("aeHD"), uint64_t(quality), 1);
            payload.writer().writeString(QTAPCode("asfm"), "m4a");
            // The codec is a plain string in the loop's pairs, so its first letter picks the code
            // to write: quality 0 goes with mp4a and quality 1 with alac.
            payload.writer().writeInteger(QTAPCode("ascd"),
                                          codec[0] == 'm' ? QTAPCode("mp4a") : QTAPCode("alac"), 4);
            payload.writer().endContainer();
        }
        payload.writer().endContainer();
        payload.writer().endContainer();
    }
    payload.endListing();
    payload.endSection();
    return payload.takeData();
}

platform::Data purchasedPlaylist() {
    std::vector<int64_t> members;
    // Every fourth track is a member: i is 0, 4, 8, 12 and 16, which gives the ids 9001, 9005,
    // 9009, 9013 and 9017, the tracks titled Purchase 1, 5, 9, 13 and 17.
    for (int i = 0; i < kTrackCount; i += 4)
        members.push_back(kFirstPurchase + i);
    pm::SV3QTAPPayloadWriter payload;
    payload.beginSection(QTAPCode("aply"), 1, 1);
    payload.beginListing();
    payload.addEntry(std::vector<pm::SV3QTAPProperty>{{0xB000008, std::string("Bought together")},
                                                      {0xB000038, int64_t(1)}},
                     members);
    payload.endListing();
    payload.endSection();
    return payload.takeData();
}

// Opening the stream replaces a payload left by an earlier run. A directory that could not be made
// is not reported by itself, because the stream then fails to open and the last line reports that.
bool writePayload(DemoRun& run, const char* devicePath, const platform::Data& bytes) {
    const std::string host = run.hostPath(devicePath);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ignored);
    std::ofstream out(host, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good() || run.fail(std::string("the payload could not be written: ") + host);
}

// Every row of a query, on a read-only transaction of its own, as songvaultctl shows it.
std::string rows(DemoRun& run, const char* sql) {
    auto read =
        run.run("songvaultctl", {"--root", run.root(), "begin", kLibrary, "2", "query", "T1", sql});
    const Lines lines = linesOf(read.out);
    if (!read.ok() || lines.size() != 2 || lines[1].rfind("query ", 0) != 0)
        return "?";
    std::string shown = lines[1].substr(6);
    // The ending is cut only when it really is " ok", so an answer of another shape is shown
    // whole. The outer brackets stay, since these queries return several columns.
    if (shown.size() > 3 && shown.compare(shown.size() - 3, 3, " ok") == 0)
        shown.resize(shown.size() - 3);
    return shown;
}

} // namespace

bool songvaultPurchaseStep(DemoRun& run) {
    // Both payloads must be on disk before the import, which is given only their device paths.
    if (!writePayload(run, kTracks, purchasedTracks()) ||
        !writePayload(run, kPlaylists, purchasedPlaylist()))
        return false;
    // The tracks were written with account 0; the account comes with this request as 42, and the
    // query below shows what the library stored.
    auto imported =
        run.run("songvaultctl",
                {"--root", run.root(), "import", "1", kLibrary, std::string("tracks=") + kTracks,
                 std::string("playlists=") + kPlaylists, "video-quality=1", "account=42"});
    const Lines lines = linesOf(imported.out);
    if (!imported.ok() || lines.empty() || lines.back() != "import I1 ok")
        return run.failed("the purchase history was not imported", imported);
    // The report shows what follows the last space of the last progress line. Each line was picked
    // for holding " progress ", so there is a space to find; without such lines the report says
    // "none".
    const Lines progress = linesWith(imported.out, " progress ");
    run.say("songvaultd read 20 purchased tracks and 1 playlist from two payload files in the "
            "media folder, reporting " +
            std::to_string(progress.size()) + " progress steps, the last " +
            (progress.empty() ? std::string("none")
                              : progress.back().substr(progress.back().rfind(' ') + 1)));
    run.say("purchased tracks (count, first and last purchase id, account, location kinds): " +
            rows(run, "SELECT COUNT(*), MIN(s.purchase_history_id), MAX(s.purchase_history_id), "
                      "MIN(s.store_account_id), GROUP_CONCAT(DISTINCT i.location_kind) FROM item "
                      "i JOIN item_store s ON s.item_pid = i.item_pid WHERE s.purchase_history_id "
                      "!= 0"));
    run.say("its playlist and members: " +
            rows(run, "SELECT c.name, GROUP_CONCAT(i.title, ', ') FROM container c JOIN "
                      "container_item ci ON ci.container_pid = c.container_pid JOIN item i ON "
                      "i.item_pid = ci.item_pid WHERE c.name = 'Bought together' GROUP BY "
                      "c.container_pid ORDER BY ci.position"));
    return true;
}

} // namespace watch::demo
