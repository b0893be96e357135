#include "platform/purge/StashcareAsset.h"

#include "platform/foundation/DevicePath.h"
#include "platform/purge/StashcareStore.h"

#include <sys/stat.h>

namespace platform::purge {

namespace {

Error shapeError(const std::string& what) {
    return Error::posix(EINVAL, what);
}

// A date key: absent is none; present, it must be a date.
bool readDate(const Dictionary& record, const char* key, std::optional<Date>& out) {
    auto it = record.find(key);
    if (it == record.end())
        return true;
    if (!it->second.isDate())
        return false;
    out = it->second.asDate();
    return true;
}

// A path strictly below the asset folder: relative, without "." or ".." or empty components.
bool isContainedPath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

Result<StashcareAsset> StashcareAsset::fromRecord(const Dictionary& record) {
    StashcareAsset asset;
    auto identifier = get<std::string>(record, "Identifier");
    auto path = get<std::string>(record, "RelativePath");
    auto size = get<int64_t>(record, "Size");
    if (!identifier || !path || !size || *size < 0)
        return shapeError("an asset needs an Identifier, a RelativePath and a Size");
    if (!isContainedPath(*path))
        return shapeError("the RelativePath leaves the asset folder: " + *path);
    asset.identifier_ = *identifier;
    asset.relativePath_ = *path;
    asset.size_ = uint64_t(*size);
    if (record.count("Priority") && !get<int64_t>(record, "Priority"))
        return shapeError("the Priority is no integer");
    asset.priority_ = getOr<int64_t>(record, "Priority", 0);
    if (!readDate(record, "ExpirationDate", asset.expiration_) ||
        !readDate(record, "ConsumedDate", asset.consumed_) ||
        !readDate(record, "DownloadStartDate", asset.downloadStart_) ||
        !readDate(record, "DownloadCompletionDate", asset.downloadCompletion_))
        return shapeError("a date key holds no date");
    if (auto scores = get<Array>(record, "PurgeabilityScores")) {
        for (size_t i = 0; i < scores->size() && i < 4; ++i) {
            if (!(*scores)[i].isInteger())
                return shapeError("a purgeability score is no integer");
            asset.scores_[i] = (*scores)[i].asUInt();
        }
    }
    return asset;
}

uint64_t StashcareAsset::sizeCached(bool cached) const {
    if (cached)
        return size_;
    struct stat st {};
    std::string file =
        DevicePath(std::string(StashcareStore::kStashcareAssetFolder) + "/" + relativePath_);
    return ::lstat(file.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

uint64_t StashcareAsset::purgeabilityScoreAtUrgency(int64_t urgency) const {
    return urgency >= 1 && urgency <= 4 ? scores_[urgency - 1] : 0;
}

std::string StashcareAsset::description() const {
    return "<StashcareAsset " + identifier_ + " " + relativePath_ + " " + std::to_string(size_) +
           " bytes>";
}

} // namespace platform::purge
