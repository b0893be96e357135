#include "platform/purge/StashcareStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Logger.h"

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::purge {

namespace {

constexpr size_t kMaxStoreBytes = 16u << 20;

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.hoardpurge", "stashcare");
    return *l;
}

// Removals in this process change the store one at a time.
std::mutex& storeMutex() {
    static auto* m = new std::mutex;
    return *m;
}

} // namespace

Result<Dictionary> StashcareStore::readStore() {
    std::string path = DevicePath(kStashcareStorePath);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
        return Dictionary{};
    auto bytes = readFileNoFollow(path, kMaxStoreBytes);
    if (!bytes.ok())
        return bytes.error();
    auto value =
        readPropertyList(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                         nullptr, PropertyListLimits{.maxDepth = 8, .maxObjects = 1u << 20});
    if (!value.ok())
        return value.error();
    if (!value->isDictionary())
        return Error::posix(EINVAL, "the asset store is no dictionary");
    return value->asDictionary();
}

Result<StashcareStore> StashcareStore::load() {
    auto contents = readStore();
    if (!contents.ok())
        return contents.error();
    StashcareStore store;
    store.afterReturn_ = getOr<std::string>(*contents, kRemovalCompletesKey, "") == kAfterReturn;
    auto records = get<Array>(*contents, kAssetsKey);
    if (!records)
        return store;
    for (size_t i = 0; i < records->size(); ++i) {
        const Value& record = (*records)[i];
        auto asset =
            record.isDictionary()
                ? StashcareAsset::fromRecord(record.asDictionary())
                : Result<StashcareAsset>(Error::posix(EINVAL, "the record is no dictionary"));
        if (!asset.ok()) {
            logger().error("skipping asset record %zu: %{public}s", i, asset.error().description());
            continue;
        }
        store.assets_.push_back(std::move(*asset));
    }
    return store;
}

namespace {

// A folder below `parent`, not followed when it is a link; -1 with errno set otherwise.
int openFolder(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

Status StashcareStore::removeFile(const StashcareAsset& asset) {
    int fd = openFolder(AT_FDCWD, DevicePath(kStashcareAssetFolder));
    if (fd < 0 && errno == ENOENT)
        return {};
    if (fd < 0)
        return Error::posix(errno, "cannot open the asset folder");
    FileDescriptor dir(fd);
    const std::string& path = asset.relativePath();
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        std::string component = path.substr(start, slash - start);
        int next = openFolder(dir.get(), component);
        if (next < 0 && errno == ENOENT)
            return {};
        if (next < 0)
            return Error::posix(errno, "cannot open the folder " + component);
        dir = FileDescriptor(next);
    }
    // unlinkat takes a link itself away, never what it points at.
    if (::unlinkat(dir.get(), path.substr(start).c_str(), 0) != 0 && errno != ENOENT)
        return Error::posix(errno, "cannot remove " + path);
    return {};
}

Status StashcareStore::removeRecord(const StashcareAsset& asset) {
    std::lock_guard<std::mutex> lock(storeMutex());
    auto contents = readStore();
    if (!contents.ok())
        return contents.error();
    auto records = get<Array>(*contents, kAssetsKey);
    if (!records)
        return {};
    Array kept;
    bool dropped = false;
    for (const auto& record : *records) {
        bool same =
            record.isDictionary() &&
            getOr<std::string>(record.asDictionary(), "Identifier", "") == asset.identifier() &&
            getOr<std::string>(record.asDictionary(), "RelativePath", "") == asset.relativePath();
        if (same && !dropped)
            dropped = true;
        else
            kept.push_back(record);
    }
    if (!dropped)
        return {};
    (*contents)[kAssetsKey] = std::move(kept);
    auto bytes = writeBinaryPropertyList(Value(std::move(*contents)));
    if (!bytes.ok())
        return bytes.error();
    return writeFileAtomically(DevicePath(kStashcareStorePath),
                               {reinterpret_cast<const char*>(bytes->data()), bytes->size()});
}

} // namespace platform::purge
