/*
 * Lists local, redownloadable track files and either sums their sizes or deletes them to free
 * space. Both public operations go through candidates(), which joins the database rows with what
 * is really on disk, so the size reported and the files deleted follow the same rules. Clearing
 * removes the files first and then has SV3Track clear the locations of those tracks, inside one
 * library transaction.
 */
#include "platform/medialib/SV3PurgeableStorage.h"

#include "platform/fs/RemoveFile.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3LibraryFolders.h"
#include "platform/medialib/SV3Track.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::medialib {

namespace {

// The membership a candidate may have at each urgency.
const char* membershipCondition(int urgency) {
    // Each text continues an existing WHERE clause, hence the leading AND. COALESCE is needed
    // because a track without an item_store row yields NULL for is_local, and NULL = 0 would drop
    // it.
    switch (urgency) {
    case 0:
        return "AND NOT EXISTS (SELECT 1 FROM container_item ci WHERE ci.item_pid = "
               "item.item_pid) AND COALESCE(s.is_local, 0) = 0";
    // A track in two hidden containers passes; one more container with is_hidden 0 excludes it.
    case 1:
        return "AND NOT EXISTS (SELECT 1 FROM container_item ci JOIN container c USING "
               "(container_pid) WHERE ci.item_pid = item.item_pid AND c.is_hidden = 0) AND "
               "COALESCE(s.is_local, 0) = 0";
    case 2:
        return "AND COALESCE(s.is_local, 0) = 0";
    // Urgency 3 and anything above it add no condition.
    default:
        return "";
    }
}

// Regular files count their size; a link counts nothing (it is removed as a link); anything
// else, or nothing, is no candidate.
bool sizeOf(const std::string& path, int64_t* size) {
    struct stat st;
    // Without AT_SYMLINK_NOFOLLOW a link would report the size of its target, which removing the
    // link does not free.
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        *size = 0;
        return true;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    *size = st.st_size;
    return true;
}

} // namespace

std::vector<SV3PurgeableStorage::Candidate>
SV3PurgeableStorage::candidates(SV3Tunestack& library, SV3DatabaseConnection& connection,
                                int urgency) {
    std::vector<Candidate> found;
    // A negative urgency would otherwise reach the default case of membershipCondition and select
    // the widest set.
    if (urgency < 0)
        return found;
    // LEFT JOIN keeps tracks that have no store or stats row. A track with no play date sorts as
    // 0, ahead of the played ones, and item_pid settles ties so the order is repeatable.
    const std::string sql =
        std::string("SELECT item.item_pid, item.base_location_id, item.location FROM item LEFT "
                    "JOIN item_store s ON s.item_pid = item.item_pid LEFT JOIN item_stats st ON "
                    "st.item_pid = item.item_pid WHERE item.is_store_redownloadable != 0 AND "
                    "item.base_location_id >= ? ") +
        membershipCondition(urgency) + " ORDER BY COALESCE(st.date_played, 0), item.item_pid";
    auto result = connection.executeQuery(
        sql, {Value(static_cast<long long>(SV3LibraryFolders::kFirstLocalBaseLocation))});
    if (!result)
        return found;
    result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool*) {
        const std::string path = SV3LibraryFolders::pathForLocation(library, row.int64ForColumn(1),
                                                                    row.stringForColumn(2));
        int64_t size = 0;
        // Rows whose path is empty or whose file is absent are left out, so the total counts only
        // what is on disk.
        if (!path.empty() && sizeOf(path, &size))
            found.push_back({row.int64ForColumn(0), path, size});
    });
    return found;
}

int64_t SV3PurgeableStorage::purgeableStorageSizeWithUrgency(SV3Tunestack& library, int urgency) {
    int64_t total = 0;
    library.databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
        for (const auto& candidate : candidates(library, c, urgency))
            total += candidate.size;
    });
    return total;
}

int64_t SV3PurgeableStorage::clearPurgeableStorageAmount(SV3Tunestack& library, int64_t amount,
                                                         int urgency) {
    int64_t freed = 0;
    library.performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& c) {
        std::vector<int64_t> cleared;
        for (const auto& candidate : candidates(library, c, urgency)) {
            // Checked before each removal, so the last file may overshoot: with 100 asked and
            // files of 60, 70 and 50, the first two go and 130 is returned. An amount of 0 or less
            // removes nothing.
            if (freed >= amount)
                break;
            // A file that vanished since the listing is treated as removed, so its location is
            // cleared as well. Any other error skips the track, which keeps its location and adds
            // nothing to freed.
            if (fs::removefile(candidate.path.c_str(), nullptr, 0) != 0 && errno != ENOENT) {
                SVLogForCategory(SVLogCategoryPurge)
                    .error("Could not purge %{public}s: %{public}s", candidate.path,
                           strerror(errno));
                continue;
            }
            freed += candidate.size;
            cleared.push_back(candidate.persistentID);
        }
        SVLogForCategory(SVLogCategoryPurge)
            .notice("Purged %lld bytes of %lld asked from %zu tracks (urgency %d)",
                    (long long)freed, (long long)amount, cleared.size(), urgency);
        // With nothing cleared the block succeeds without touching the tracks.
        return cleared.empty() || SV3Track::clearLocationFromLibrary(library, cleared, c);
    });
    return freed;
}

} // namespace platform::medialib
