#include "platform/medialib/SV3Track.h"

#include "platform/fs/MakePath.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3DatabaseStatementRenderer.h"
#include "platform/medialib/SV3EntityClass.h"
#include "platform/medialib/SV3EntityProperties.h"
#include "platform/medialib/SV3LibraryFolders.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::medialib {

SV3Track::SV3Track(int64_t persistentID, std::shared_ptr<SV3Tunestack> library)
    : SV3Entity(SV3EntityClass::track(), persistentID, std::move(library)) {}

std::unique_ptr<SV3Track> SV3Track::newWithPersistentID(int64_t persistentID,
                                                        std::shared_ptr<SV3Tunestack> library) {
    return std::make_unique<SV3Track>(persistentID, std::move(library));
}

SV3EntityQuery SV3Track::queryWithLibrary(std::shared_ptr<SV3Tunestack> library,
                                          SV3PredicatePtr predicate) {
    return SV3EntityQuery(std::move(library), SV3EntityClass::track(), std::move(predicate));
}

SV3EntityQuery
SV3Track::unrestrictedAllItemsQueryWithlibrary(std::shared_ptr<SV3Tunestack> library,
                                               SV3PredicatePtr predicate,
                                               std::vector<SV3OrderingTerm> orderingTerms) {
    return SV3EntityQuery(std::move(library), SV3EntityClass::track(), std::move(predicate),
                          std::move(orderingTerms), false);
}

std::optional<int64_t> SV3Track::anyInLibrary(std::shared_ptr<SV3Tunestack> library,
                                              SV3PredicatePtr predicate, unsigned options) {
    return SV3Entity::anyInLibrary(SV3EntityClass::track(), std::move(library),
                                   std::move(predicate), options);
}

bool SV3Track::deleteFromLibrary(SV3Tunestack&, int deletionType,
                                 const std::vector<int64_t>& persistentIDs,
                                 SV3DatabaseConnection& connection) {
    return SV3EntityClass::track().deleteEntities(persistentIDs, deletionType, connection);
}

bool SV3Track::updateUbiquitousDatabaseByRemovingUbiquitousMetadataFromTrackWithPersistentID(
    SV3Tunestack& library, int64_t persistentID) {
    // Asked once a synced track: a notice each would cost a sync more than its rows.
    SVLogForCategory(SVLogCategoryGeneral)
        .debug("No ubiquitous metadata to remove for track %lld in %{public}s",
               (long long)persistentID, library.databasePath());
    return true;
}

bool SV3Track::incrementRevisionForRevisionTypeContentWithConnection(
    SV3DatabaseConnection& connection, int deletionType,
    const std::vector<int64_t>& persistentIDs) {
    for (int64_t id : persistentIDs)
        if (!SV3EntityClass::track().incrementRevision(id, deletionType, SV3RevisionTypeContent,
                                                       connection))
            return false;
    return true;
}

} // namespace platform::medialib

namespace platform::medialib {

namespace {

constexpr int64_t kVideoMediaTypes[] = {512, 8192};

Value integer(int64_t v) {
    return Value(static_cast<long long>(v));
}

std::vector<Value> idValues(const std::vector<int64_t>& ids) {
    std::vector<Value> values;
    values.reserve(ids.size());
    for (int64_t id : ids)
        values.push_back(integer(id));
    return values;
}

} // namespace

std::string SV3Track::absoluteFilePath() {
    Dictionary values =
        getValuesForProperties({SV3TrackPropertyBaseLocationID, SV3TrackPropertyLocation});
    const Value& base = values.at(SV3TrackPropertyBaseLocationID);
    const Value& location = values.at(SV3TrackPropertyLocation);
    if (!base.isInteger() || !location.isString())
        return {};
    return SV3LibraryFolders::pathForLocation(*library(), base.asInt(), location.asString());
}

bool SV3Track::populateLocationPropertiesWithPath(const std::string& path, int64_t protectionType) {
    return library()->performDatabaseTransactionWithBlock([&](SV3DatabaseConnection& connection) {
        return populateLocationPropertiesWithPath(path, protectionType, connection);
    });
}

bool SV3Track::populateLocationPropertiesWithPath(const std::string& path, int64_t protectionType,
                                                  SV3DatabaseConnection& connection) {
    const std::string location = SV3LibraryFolders::locationForPath(*library(), path);
    struct stat st;
    if (location.empty() || fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    return setValuesForProperties({integer(SV3LibraryFolders::kFirstLocalBaseLocation),
                                   Value(location), integer(int64_t(st.st_size)),
                                   integer(protectionType)},
                                  {SV3TrackPropertyBaseLocationID, SV3TrackPropertyLocation,
                                   SV3TrackPropertyFileSize, SV3TrackPropertyStoreProtectionType},
                                  connection);
}

std::string SV3Track::videoSnapshotPath() const {
    return SV3LibraryFolders::artworkDirectory(*library()) + "/VideoSnapshots/" +
           std::to_string(persistentID());
}

bool SV3Track::needsVideoSnapshot() {
    const int64_t mediaType = valueForProperty(SV3TrackPropertyMediaType).asInt();
    struct stat st;
    return std::find(std::begin(kVideoMediaTypes), std::end(kVideoMediaTypes), mediaType) !=
               std::end(kVideoMediaTypes) &&
           fstatat(AT_FDCWD, videoSnapshotPath().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
}

bool SV3Track::createVideoSnapshotAtTime(double seconds) {
    const std::string folder = SV3LibraryFolders::artworkDirectory(*library()) + "/VideoSnapshots";
    const int made = fs::mkpath_np(folder.c_str(), 0755);
    if (made != 0 && made != EEXIST)
        return false;
    const std::string text = std::to_string(seconds) + "\n";
    const std::string temporary = videoSnapshotPath() + ".tmp";
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written && rename(temporary.c_str(), videoSnapshotPath().c_str()) == 0;
}

bool SV3Track::enumeratePathsToDeleteFromLibrary(SV3Tunestack& library,
                                                 const std::vector<int64_t>& persistentIDs,
                                                 SV3DatabaseConnection& connection,
                                                 const PathBlock& block) {
    for (int64_t id : persistentIDs) {
        auto result = connection.executeQuery(
            "SELECT base_location_id, location FROM item WHERE item_pid = ?", {integer(id)});
        if (!result)
            return false;
        bool found = false;
        int64_t base = 0;
        std::string location;
        if (!result->enumerateRowsWithBlock([&](const SV3DatabaseRow& row, size_t, bool* stop) {
                found = true;
                base = row.int64ForColumn(0);
                location = row.stringForColumn(1);
                *stop = true;
            }))
            return false;
        if (!found)
            continue;
        const std::string path = SV3LibraryFolders::pathForLocation(library, base, location);
        block(path.empty() ? std::nullopt : std::optional(path), base, !path.empty(), id);
    }
    return true;
}

bool SV3Track::enumeratePathsToDeleteFromLibrary(
    SV3Tunestack& library, const std::vector<int64_t>& persistentIDs,
    const std::function<void(const std::optional<std::string>& path)>& block) {
    bool ok = false;
    library.databaseConnectionAllowingWrites(false, [&](SV3DatabaseConnection& c) {
        ok = enumeratePathsToDeleteFromLibrary(library, persistentIDs, c,
                                               [&block](const std::optional<std::string>& path,
                                                        int64_t, bool, int64_t) { block(path); });
    });
    return ok;
}

bool SV3Track::clearLocationFromLibrary(SV3Tunestack&, const std::vector<int64_t>& persistentIDs,
                                        SV3DatabaseConnection& connection, bool disableKeepLocal) {
    const std::vector<Value> ids = idValues(persistentIDs);
    if (!connection.executeUpdate(
            SV3DatabaseStatementRenderer::statementWithPrefix(
                "UPDATE item SET base_location_id = 0, location = '', location_kind = 0, "
                "file_size = 0 WHERE item_pid",
                ids.size()),
            ids, nullptr))
        return false;
    if (disableKeepLocal &&
        !connection.executeUpdate(
            SV3DatabaseStatementRenderer::statementWithPrefix(
                "UPDATE item_store SET is_local = 0 WHERE item_pid", ids.size()),
            ids, nullptr))
        return false;
    return incrementRevisionForRevisionTypeContentWithConnection(connection, 0, persistentIDs);
}

} // namespace platform::medialib

namespace platform::medialib {

namespace {

constexpr size_t kMostChapters = 4096;

// Milliseconds as a number, when it is one the flattened form can hold.
std::optional<uint32_t> chapterStart(const Value* value, double scale) {
    if (!value || !(value->isInteger() || value->isDouble()))
        return std::nullopt;
    const double ms = value->asDouble() * scale;
    if (!(ms >= 0.0) || ms > double(UINT32_MAX))
        return std::nullopt;
    return uint32_t(std::llround(ms));
}

Data flatten(const Array& chapters, const char* key, double scale) {
    std::vector<uint32_t> starts;
    for (const auto& chapter : chapters) {
        if (starts.size() == kMostChapters)
            break;
        if (!chapter.isDictionary())
            continue;
        if (auto start = chapterStart(chapter.find(key), scale))
            starts.push_back(*start);
    }
    Data data;
    if (starts.empty())
        return data;
    auto append = [&data](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back(uint8_t(v >> shift));
    };
    append(uint32_t(starts.size()));
    for (uint32_t start : starts)
        append(start);
    return data;
}

} // namespace

Data SV3Track::flattenedChapterDataFromQTAPInfoDictionary(const Dictionary& info, int64_t) {
    auto chapters = info.find("chapters");
    if (chapters == info.end() || !chapters->second.isArray())
        return {};
    return flatten(chapters->second.asArray(), "start-time", 1000.0);
}

Data SV3Track::flattenedChapterDataFromSyncInfoDictionaries(const Array& chapters, int64_t) {
    return flatten(chapters, "start_time_ms", 1.0);
}

} // namespace platform::medialib
