#include "platform/stats/TYClient.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/SystemLog.h"

#include <sys/stat.h>
#include <syslog.h>

namespace {

std::string directory() {
    return platform::DevicePath("/private/var/db/aggregatestats");
}
std::string scalarsPath() {
    return directory() + "/scalars.plist";
}

std::string distributionsPath() {
    return directory() + "/distributions.plist";
}

platform::Dictionary readDictionary(const std::string& path) {
    auto value = platform::readPropertyListFile(path);
    return value && value->isDictionary() ? value->asDictionary() : platform::Dictionary{};
}

platform::Dictionary readScalars() {
    auto value = platform::readPropertyListFile(scalarsPath());
    return value && value->isDictionary() ? value->asDictionary() : platform::Dictionary{};
}

// Read-modify-write of the keys, in one write, under the lock every process of the root takes.
void updateScalars(const std::vector<std::pair<std::string, int64_t>>& values, bool add) {
    if (values.empty())
        return;
    ::mkdir(platform::DevicePath("/private/var/db").c_str(), 0755);
    ::mkdir(directory().c_str(), 0755);
    platform::FileLock lock(directory() + "/.lock");
    platform::Dictionary scalars = readScalars();
    for (const auto& [key, value] : values) {
        auto current = scalars.find(key);
        bool counted = add && current != scalars.end() && current->second.isInteger();
        scalars[key] = (counted ? current->second.asInt() : 0) + value;
    }
    auto written = platform::writePropertyListFile(scalarsPath(), scalars,
                                                   platform::PropertyListFormat::Binary);
    if (!written)
        platform::log::syslogLine(LOG_ERR, "aggregate statistics: cannot record " +
                                               values.front().first + ": " +
                                               written.error().localizedDescription());
}

void updateScalar(const std::string& key, int64_t value, bool add) {
    updateScalars({{key, value}}, add);
}

} // namespace

void TYClientAddValueForScalarKey(const std::string& key, int64_t value) {
    updateScalar(key, value, true);
}

void TYClientAddValuesForScalarKeys(const std::vector<std::pair<std::string, int64_t>>& values) {
    updateScalars(values, true);
}

void TYClientSetValueForScalarKey(const std::string& key, int64_t value) {
    updateScalar(key, value, false);
}

int64_t TYClientCopyValueForScalarKey(const std::string& key) {
    platform::FileLock lock(directory() + "/.lock", LOCK_SH);
    platform::Dictionary scalars = readScalars();
    auto current = scalars.find(key);
    return current != scalars.end() && current->second.isInteger() ? current->second.asInt() : 0;
}

void TYClientPushValueForDistributionKey(const std::string& key, double value) {
    ::mkdir(platform::DevicePath("/private/var/db").c_str(), 0755);
    ::mkdir(directory().c_str(), 0755);
    platform::FileLock lock(directory() + "/.lock");
    platform::Dictionary distributions = readDictionary(distributionsPath());
    platform::Value& values = distributions[key];
    if (!values.isArray())
        values = platform::Array{};
    platform::Array list = values.asArray();
    list.push_back(value);
    values = std::move(list);
    auto written = platform::writePropertyListFile(distributionsPath(), distributions,
                                                   platform::PropertyListFormat::Binary);
    if (!written)
        platform::log::syslogLine(LOG_ERR, "aggregate statistics: cannot record " + key + ": " +
                                               written.error().localizedDescription());
}

std::vector<double> TYClientCopyValuesForDistributionKey(const std::string& key) {
    platform::FileLock lock(directory() + "/.lock", LOCK_SH);
    platform::Dictionary distributions = readDictionary(distributionsPath());
    std::vector<double> out;
    auto found = distributions.find(key);
    if (found == distributions.end() || !found->second.isArray())
        return out;
    for (const platform::Value& value : found->second.asArray())
        if (value.isNumber())
            out.push_back(value.asDouble());
    return out;
}
