#include "platform/kronlet/KTCityDatabase.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/JXTimeZone.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Logger.h"

#include <cmath>
#include <mutex>
#include <sys/stat.h>

namespace platform::kronlet {

namespace {

const platform::log::Logger& databaseLog() {
    static const auto* log = new platform::log::Logger("com.velbin.kronlet", "CityDatabase");
    return *log;
}

std::optional<double> degrees(const Dictionary& d, const char* key, double limit) {
    auto it = d.find(key);
    if (it == d.end() || !(it->second.isDouble() || it->second.isInteger()))
        return std::nullopt;
    const double value = it->second.isDouble() ? it->second.asDouble() : double(it->second.asInt());
    if (!std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

// Why the entry cannot be used; empty when it can.
std::string readEntry(const Value& item, KTCityDatabaseEntry& out) {
    if (!item.isDictionary())
        return "not a dictionary";
    const Dictionary& d = item.asDictionary();
    auto id = d.find("id");
    auto name = d.find("name");
    auto zone = d.find("zone");
    if (id == d.end() || !id->second.isInteger() || id->second.asInt() <= 0 ||
        id->second.asInt() > INT32_MAX)
        return "no positive integer id";
    out.identifier = int(id->second.asInt());
    if (name == d.end() || !name->second.isString() || zone == d.end() || !zone->second.isString())
        return "no name or zone string";
    out.name = name->second.asString();
    out.timeZone = zone->second.asString();
    if (!JXTimeZone::timeZoneWithName(out.timeZone))
        return "unknown zone " + out.timeZone;
    const bool hasPlace = d.count("latitude") || d.count("longitude");
    if (!hasPlace)
        return {};
    const auto latitude = degrees(d, "latitude", 90);
    const auto longitude = degrees(d, "longitude", 180);
    if (!latitude || !longitude)
        return "coordinates missing or out of range";
    out.place = KTCity{out.identifier, float(*latitude), float(*longitude)};
    return {};
}

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified = {};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const std::string& path) {
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

} // namespace

KTCityDatabase KTCityDatabase::fromPropertyList(const Value& list) {
    KTCityDatabase db;
    if (!list.isArray()) {
        databaseLog().error("city database is not an array; no city loaded");
        return db;
    }
    size_t index = 0;
    for (const Value& item : list.asArray()) {
        KTCityDatabaseEntry entry;
        const std::string problem = readEntry(item, entry);
        if (problem.empty() && db.entries_.count(entry.identifier))
            databaseLog().error("city database entry %zu skipped: id %d listed before", index,
                                entry.identifier);
        else if (!problem.empty())
            databaseLog().error("city database entry %zu skipped: %s", index, problem.c_str());
        else
            db.entries_.emplace(entry.identifier, std::move(entry));
        ++index;
    }
    return db;
}

std::shared_ptr<const KTCityDatabase> KTCityDatabase::current() {
    static auto* mutex = new std::mutex;
    static auto* cached = new std::shared_ptr<const KTCityDatabase>;
    static auto* cachedPath = new std::string;
    static auto* cachedStamp = new FileStamp;
    const std::string path = DevicePath(kKTCityDatabasePath);
    const FileStamp stamp = stampOf(path);
    std::lock_guard lock(*mutex);
    if (*cached && *cachedPath == path && *cachedStamp == stamp)
        return *cached;
    auto list = readPropertyListFile(path);
    if (!list)
        databaseLog().error("city database %s unreadable: %s", path.c_str(),
                            list.error().localizedDescription().c_str());
    *cached = std::make_shared<const KTCityDatabase>(fromPropertyList(list ? *list : Value()));
    *cachedPath = path;
    *cachedStamp = stamp;
    return *cached;
}

const KTCityDatabaseEntry* KTCityDatabase::entryForIdentifier(int identifier) const {
    auto it = entries_.find(identifier);
    return it == entries_.end() ? nullptr : &it->second;
}

} // namespace platform::kronlet
