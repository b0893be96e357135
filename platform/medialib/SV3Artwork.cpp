/*
 * Keeps original artwork files and the tables that describe them: artwork_token holds the
 * entities' claims to tokens, artwork the tokens that have a file, and best_artwork_token the
 * choice for each entity and artwork type. A token hashes to a relative path, so its file can be
 * found without the database. Imports need the file in place before they record its row, and then
 * renew the choice of each entity that holds the token. Cleanup goes the other way: rows are
 * deleted inside the transaction and files only after it commits.
 */
#include "platform/medialib/SV3Artwork.h"

#include "platform/fs/CopyFile.h"
#include "platform/fs/MakePath.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3LibraryFolders.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace platform::medialib {

namespace {

Value integer(int64_t v) {
    return Value(static_cast<long long>(v));
}

// 64-bit FNV-1a, whose unsigned product is meant to wrap. The result names files on disk, so
// changing a constant or the order of the two steps would make stored artwork impossible to find
// by its token.
uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    // Unsigned matters: where char is signed, a byte such as 0xC3 would be sign-extended and flip
    // the upper 56 bits as well.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Looks at the entry itself, so a symbolic link gives false even when it points to a regular file.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

using EntityArtwork = std::tuple<int64_t, int64_t, int64_t>;

// The entities that claim a token, as entity id, entity type and artwork type. DISTINCT is needed
// because one entity can claim the same token from several sources.
std::vector<EntityArtwork> holdersOfToken(const std::string& token,
                                          SV3DatabaseConnection& connection) {
    std::vector<EntityArtwork> holders;
    auto result = connection.executeQuery(
        "SELECT DISTINCT entity_pid, entity_type, artwork_type FROM artwork_token WHERE "
        "artwork_token = ?",
        {Value(token)});
    if (result)
        result->enumerateRowsWithBlock([&holders](const SV3DatabaseRow& row, size_t, bool*) {
            holders.emplace_back(row.int64ForColumn(0), row.int64ForColumn(1),
                                 row.int64ForColumn(2));
        });
    return holders;
}

// The holders are collected before the first update, so no query is being read while the rows
// change. Stops at the first failure; a token without holders is a success.
bool refreshHolders(const std::string& token, SV3DatabaseConnection& connection) {
    for (const auto& [pid, type, artworkType] : holdersOfToken(token, connection))
        if (!SV3Artwork::updateBestArtworkToken(pid, type, artworkType, 0, connection))
            return false;
    return true;
}

// Files under the artwork directory that no artwork row names go, and links anywhere in it
// go as links; the snapshot records are ours and stay.
void removeUnknownFiles(const std::string& directory, const std::set<std::string>& known) {
    DIR* top = opendir(directory.c_str());
    if (!top)
        return;
    while (dirent* entry = readdir(top)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "VideoSnapshots")
            continue;
        struct stat st;
        if (fstatat(dirfd(top), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Stored paths have a folder and a name, so nothing but folders belongs at this level;
        // other entries go without a look at the known paths.
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(dirfd(top), name.c_str(), 0);
            continue;
        }
        // Opened relative to the directory already held and without following links, so an entry
        // replaced by a link since the check above is not entered.
        const int subfd =
            openat(dirfd(top), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* sub = subfd >= 0 ? fdopendir(subfd) : nullptr;
        if (!sub) {
            // A successful fdopendir takes the descriptor over and closedir closes it; only after
            // a failure is it still ours to close.
            if (subfd >= 0)
                close(subfd);
            continue;
        }
        while (dirent* file = readdir(sub)) {
            const std::string fileName = file->d_name;
            if (fileName == "." || fileName == "..")
                continue;
            struct stat fst;
            if (fstatat(dirfd(sub), fileName.c_str(), &fst, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(fst.st_mode))
                continue;
            // The known paths are relative to the artwork directory, so the folder's name is put
            // back in front. Folders at this depth were skipped above and stay with their
            // contents.
            if (!S_ISREG(fst.st_mode) || !known.count(name + "/" + fileName))
                unlinkat(dirfd(sub), fileName.c_str(), 0);
        }
        closedir(sub);
    }
    closedir(top);
}

} // namespace

std::string SV3Artwork::directory(const SV3Tunestack& library) {
    return SV3LibraryFolders::artworkDirectory(library);
}

// The folder is the hash's top byte, which spreads the files over at most 256 folders: a hash of
// 0x0123456789abcdef gives "01/0123456789abcdef". The text is always 19 characters, well within
// the buffer.
std::string SV3Artwork::relativePathFromToken(const std::string& token) {
    char text[32];
    const uint64_t hash = fnv1a(token);
    snprintf(text, sizeof text, "%02x/%016" PRIx64, unsigned(hash >> 56), hash);
    return text;
}

// Asks the disk alone; whether the artwork table has a row for the token plays no part.
bool SV3Artwork::hasOriginalArtwork(const SV3Tunestack& library, const std::string& token) {
    return !token.empty() && isRegularFile(directory(library) + "/" + relativePathFromToken(token));
}

// The time is rounded to whole milliseconds, so tiny differences in a chapter's start still give
// one token: item 42 at 12.3456 seconds becomes "chapter:42:12346".
std::string SV3Artwork::tokenForChapterArtwork(int64_t persistentID, double seconds) {
    return "chapter:" + std::to_string(persistentID) + ":" +
           std::to_string(std::llround(seconds * 1000));
}

// Records a claim and nothing more. The choice in best_artwork_token stays as it was until
// updateBestArtworkToken runs. A row that clashes with a unique one already there is skipped,
// which still counts as success.
bool SV3Artwork::importArtworkToken(int64_t persistentID, int64_t entityType,
                                    const std::string& token, int64_t artworkType,
                                    int64_t sourceType, SV3DatabaseConnection& connection) {
    if (token.empty())
        return false;
    return connection.executeUpdate(
        "INSERT OR IGNORE INTO artwork_token (artwork_token, entity_pid, entity_type, "
        "artwork_type, artwork_source_type) VALUES (?, ?, ?, ?, ?)",
        {Value(token), integer(persistentID), integer(entityType), integer(artworkType),
         integer(sourceType)},
        nullptr);
}

// Chooses two tokens for one entity and artwork type: the fetchable one is the best claim, with or
// without a file, and the available one is the best claim that has an artwork row. The unnamed
// number is not used.
bool SV3Artwork::updateBestArtworkToken(int64_t persistentID, int64_t entityType,
                                        int64_t artworkType, double,
                                        SV3DatabaseConnection& connection) {
    const std::vector<Value> key{integer(persistentID), integer(entityType), integer(artworkType)};
    std::string available, fetchable;
    int64_t fetchableSource = 0;
    bool any = false;
    // The order makes the choice: the highest source type first, then the token, so that ties
    // always fall the same way. The left join keeps claims without a file. Given "b" from source
    // 300 without a file and "a" from source 200 with one, "b" becomes fetchable and "a"
    // available.
    auto result = connection.executeQuery(
        "SELECT t.artwork_token, t.artwork_source_type, a.artwork_token IS NOT NULL FROM "
        "artwork_token t LEFT JOIN artwork a ON a.artwork_token = t.artwork_token WHERE "
        "t.entity_pid = ? AND t.entity_type = ? AND t.artwork_type = ? ORDER BY "
        "t.artwork_source_type DESC, t.artwork_token",
        key);
    if (!result || !result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool*) {
            if (!any) {
                fetchable = row.stringForColumn(0);
                fetchableSource = row.int64ForColumn(1);
                any = true;
            }
            if (available.empty() && row.int64ForColumn(2))
                available = row.stringForColumn(0);
        }))
        return false;
    // The last claim is gone, so the choice goes too. Claims that all lack a file keep their row,
    // with an empty available token.
    if (!any)
        return connection.executeUpdate("DELETE FROM best_artwork_token WHERE entity_pid = ? AND "
                                        "entity_type = ? AND artwork_type = ?",
                                        key, nullptr);
    std::vector<Value> row = key;
    row.insert(row.end(), {Value(available), Value(fetchable), integer(fetchableSource)});
    return connection.executeUpdate(
        "INSERT OR REPLACE INTO best_artwork_token (entity_pid, entity_type, artwork_type, "
        "available_artwork_token, fetchable_artwork_token, fetchable_artwork_source_type) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        row, nullptr);
}

// The artwork row has to be written before the holders are refreshed, since the refresh joins
// against it to see which tokens are available. Recording a token again just rewrites its path.
bool SV3Artwork::recordOriginal(const std::string& token, SV3DatabaseConnection& connection) {
    return connection.executeUpdate(
               "INSERT INTO artwork (artwork_token, relative_path) VALUES (?, ?) ON "
               "CONFLICT(artwork_token) DO UPDATE SET relative_path = excluded.relative_path",
               {Value(token), Value(relativePathFromToken(token))}, nullptr) &&
           refreshHolders(token, connection);
}

// For a file already at the token's place: nothing is copied, and a missing file gives false
// before a transaction is opened. The overload below works inside the caller's transaction
// instead.
bool SV3Artwork::importExistingOriginalArtwork(SV3Tunestack& library, const std::string& token,
                                               int64_t, int64_t, int64_t) {
    if (!hasOriginalArtwork(library, token))
        return false;
    return library.performDatabaseTransactionWithBlock(
        [&token](SV3DatabaseConnection& c) { return recordOriginal(token, c); });
}

bool SV3Artwork::importExistingOriginalArtwork(SV3Tunestack& library, const std::string& token,
                                               int64_t, int64_t, int64_t,
                                               SV3DatabaseConnection& connection) {
    return hasOriginalArtwork(library, token) && recordOriginal(token, connection);
}

// Copies the whole file whatever the descriptor's current offset, so the descriptor must be
// seekable. It stays open for the caller, with its offset moved.
bool SV3Artwork::importOriginalArtworkFromDescriptor(SV3Tunestack& library, int fd,
                                                     const std::string& token, int64_t, int64_t,
                                                     int64_t, SV3DatabaseConnection& connection) {
    if (token.empty() || fd < 0)
        return false;
    const std::string destination = directory(library) + "/" + relativePathFromToken(token);
    const int made = fs::mkpath_np(destination.substr(0, destination.rfind('/')).c_str(), 0755);
    if (made != 0 && made != EEXIST)
        return false;
    // The exclusive create below refuses any existing name, so an earlier file or link has to be
    // removed first.
    unlinkat(AT_FDCWD, destination.c_str(), 0);
    const int out =
        open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    bool copied = lseek(fd, 0, SEEK_SET) == 0;
    char buffer[65536];
    // A read of 0 is the end of the file. A read error or a short write clears the flag, which
    // ends the loop and has the partial file removed below.
    for (ssize_t n; copied && (n = read(fd, buffer, sizeof buffer)) != 0;)
        copied = n > 0 && write(out, buffer, size_t(n)) == n;
    // close stands first so that it runs after a failed copy too; some file systems report a write
    // error only at this point.
    copied = close(out) == 0 && copied;
    if (!copied) {
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Could not copy artwork for %{public}s: %{public}s", token, strerror(errno));
        unlinkat(AT_FDCWD, destination.c_str(), 0);
        return false;
    }
    return recordOriginal(token, connection);
}

// The copy is finished before the transaction starts, so a large file does not hold the database
// up.
bool SV3Artwork::importOriginalArtworkFromFile(SV3Tunestack& library, const std::string& path,
                                               const std::string& token, int64_t, int64_t,
                                               int64_t) {
    if (token.empty() || !isRegularFile(path))
        return false;
    const std::string relative = relativePathFromToken(token);
    const std::string destination = directory(library) + "/" + relative;
    const std::string folder = destination.substr(0, destination.rfind('/'));
    // An existing folder is the normal case, as it is shared by all tokens whose hashes begin with
    // the same byte.
    const int made = fs::mkpath_np(folder.c_str(), 0755);
    if (made != 0 && made != EEXIST)
        return false;
    // A link or anything else planted at the destination goes first, as itself.
    unlinkat(AT_FDCWD, destination.c_str(), 0);
    if (fs::copyfile(path.c_str(), destination.c_str(),
                     fs::kCopyFileData | fs::kCopyFileNoFollow) != 0) {
        SVLogForCategory(SVLogCategoryGeneral)
            .error("Could not copy artwork for %{public}s: %{public}s", token, strerror(errno));
        return false;
    }
    return library.performDatabaseTransactionWithBlock(
        [&token](SV3DatabaseConnection& c) { return recordOriginal(token, c); });
}

// Gives nothing when no claim matches or the query fails. If a source has several tokens, the
// first in token order is returned, so repeated calls agree.
std::optional<std::string> SV3Artwork::tokenForSource(SV3Tunestack& library, int64_t persistentID,
                                                      int64_t entityType, int64_t artworkType,
                                                      int64_t sourceType) {
    std::optional<std::string> token;
    library.databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
        auto result = c.executeQuery(
            "SELECT artwork_token FROM artwork_token WHERE entity_pid = ? AND entity_type = ? "
            "AND artwork_type = ? AND artwork_source_type = ? ORDER BY artwork_token LIMIT 1",
            {integer(persistentID), integer(entityType), integer(artworkType),
             integer(sourceType)});
        if (result)
            result->enumerateRowsWithBlock([&token](const SV3DatabaseRow& row, size_t, bool*) {
                token = row.stringForColumn(0);
            });
    });
    return token;
}

// Each option is one step, and their order matters: dropping the claims of missing entities can
// leave artwork unreferenced, and the artwork rows that remain decide which files are known. A
// failed step returns false at once.
bool SV3Artwork::cleanupArtworkWithOptions(SV3Tunestack& library, unsigned options,
                                           SV3DatabaseConnection& connection) {
    // Only entity types 0 and 1 are checked against their tables; claims of other types are left
    // alone.
    if ((options & SV3ArtworkCleanupTokensOfMissingEntities) &&
        !connection.executeUpdate(
            "DELETE FROM artwork_token WHERE (entity_type = 0 AND entity_pid NOT IN (SELECT "
            "item_pid FROM item)) OR (entity_type = 1 AND entity_pid NOT IN (SELECT "
            "container_pid FROM container))"))
        return false;
    if (options & SV3ArtworkCleanupUnreferencedArtwork) {
        std::vector<std::string> gone;
        // The paths are read before the delete, as afterwards nothing would tell which files
        // belonged to the rows.
        auto result = connection.executeQuery(
            "SELECT relative_path FROM artwork WHERE artwork_token NOT IN (SELECT artwork_token "
            "FROM artwork_token)");
        if (!result ||
            !result->enumerateRowsWithBlock([&gone](const SV3DatabaseRow& row, size_t, bool*) {
                gone.push_back(row.stringForColumn(0));
            }))
            return false;
        if (!connection.executeUpdate("DELETE FROM artwork WHERE artwork_token NOT IN (SELECT "
                                      "artwork_token FROM artwork_token)"))
            return false;
        const std::string dir = directory(library);
        // Files wait for the commit because a rollback brings back rows but not files. The block
        // captures copies, since it runs after these locals are gone.
        connection.enqueueBlockForTransactionCommit([gone, dir](bool committed) {
            if (!committed)
                return;
            // An empty path would name the artwork directory itself, and one with ".." could lead
            // out of it, so both are passed over.
            for (const auto& relative : gone)
                if (relative.find("..") == std::string::npos && !relative.empty())
                    unlinkat(AT_FDCWD, (dir + "/" + relative).c_str(), 0);
        });
    }
    if ((options & SV3ArtworkCleanupStaleBestTokens) &&
        !connection.executeUpdate(
            "DELETE FROM best_artwork_token WHERE NOT EXISTS (SELECT 1 FROM artwork_token t "
            "WHERE t.entity_pid = best_artwork_token.entity_pid AND t.entity_type = "
            "best_artwork_token.entity_type AND t.artwork_type = best_artwork_token.artwork_type)"))
        return false;
    if (options & SV3ArtworkCleanupUnknownFiles) {
        std::set<std::string> known;
        // Read after the deletions above in the same transaction, so files whose rows have just
        // gone count as unknown as well.
        auto result = connection.executeQuery("SELECT relative_path FROM artwork");
        if (!result ||
            !result->enumerateRowsWithBlock([&known](const SV3DatabaseRow& row, size_t, bool*) {
                known.insert(row.stringForColumn(0));
            }))
            return false;
        const std::string dir = directory(library);
        connection.enqueueBlockForTransactionCommit([known, dir](bool committed) {
            if (committed)
                removeUnknownFiles(dir, known);
        });
    }
    return true;
}

// Opens the transaction itself, so the file removals queued by the overload run when this one
// commits.
bool SV3Artwork::cleanupArtworkWithOptions(SV3Tunestack& library, unsigned options) {
    return library.performDatabaseTransactionWithBlock(
        [&](SV3DatabaseConnection& c) { return cleanupArtworkWithOptions(library, options, c); });
}

std::string SV3ArtworkDirectory(const SV3Tunestack& library) {
    return SV3Artwork::directory(library);
}

std::string SV3ArtworkRelativePathFromToken(const std::string& token) {
    return SV3Artwork::relativePathFromToken(token);
}

bool SV3ArtworkHasOriginalArtwork(const SV3Tunestack& library, const std::string& token) {
    return SV3Artwork::hasOriginalArtwork(library, token);
}

std::string SV3ArtworkTokenForChapterArtwork(int64_t persistentID, double seconds) {
    return SV3Artwork::tokenForChapterArtwork(persistentID, seconds);
}

} // namespace platform::medialib
