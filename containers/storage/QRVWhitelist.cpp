#include "containers/storage/QRVWhitelist.h"

#include "platform/devinfo/DeviceInformation.h"

#include <atomic>
#include <mutex>

namespace crated {

// Platform services outside this system whose containers have fixed names.
static constexpr const char* kSystemContainerIds[] = {
    "com.velbin.geolocd",
    "com.velbin.radiod",
};

static constexpr const char* kSystemGroupContainerIds[] = {
    "systemgroup.com.velbin.netwayd",  "systemgroup.com.velbin.chronod",
    "systemgroup.com.velbin.radiod",   "systemgroup.com.velbin.geolocd",
    "systemgroup.com.velbin.keyringd", "systemgroup.com.velbin.soundkeeperd",
    "systemgroup.com.velbin.pairingd", "systemgroup.com.velbin.tallybook",
};

static constexpr const char* kInternalSystemGroupContainerId =
    "systemgroup.com.velbin.internal.profilerd";

static std::atomic<QRVWhitelist*>& sharedSlot() {
    static std::atomic<QRVWhitelist*> slot{nullptr};
    return slot;
}

static std::mutex& sharedMutex() {
    static auto* m = new std::mutex;
    return *m;
}

static std::optional<std::string> lookup(const QRVWhitelist::Mapping& map,
                                         const std::string& identifier) {
    auto it = map.find(identifier);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

static std::vector<std::string> keysOf(const QRVWhitelist::Mapping& map) {
    std::vector<std::string> keys;
    for (const auto& [identifier, name] : map)
        keys.push_back(identifier);
    return keys;
}

QRVWhitelist::Mapping QRVWhitelist::builtInSystemContainerMapping() {
    Mapping map;
    for (const char* identifier : kSystemContainerIds)
        map[identifier] = identifier;
    return map;
}

QRVWhitelist::Mapping QRVWhitelist::builtInSystemGroupContainerMapping(bool internalBuild) {
    Mapping map;
    for (const char* identifier : kSystemGroupContainerIds)
        map[identifier] = identifier;
    if (internalBuild)
        map[kInternalSystemGroupContainerId] = kInternalSystemGroupContainerId;
    return map;
}

const QRVWhitelist& QRVWhitelist::sharedWhitelist() {
    QRVWhitelist* current = sharedSlot().load(std::memory_order_acquire);
    if (current)
        return *current;
    std::lock_guard guard(sharedMutex());
    current = sharedSlot().load(std::memory_order_relaxed);
    if (!current) {
        current =
            new QRVWhitelist(builtInSystemContainerMapping(),
                             builtInSystemGroupContainerMapping(QDGetBoolAnswer("InternalBuild")));
        sharedSlot().store(current, std::memory_order_release);
    }
    return *current;
}

void QRVWhitelist::resetSharedWhitelistForTesting() {
    std::lock_guard guard(sharedMutex());
    sharedSlot().store(nullptr, std::memory_order_release);
}

QRVWhitelist::QRVWhitelist(Mapping systemContainerMapping, Mapping systemGroupContainerMapping)
    : systemWhitelist_(std::move(systemContainerMapping)),
      systemGroupWhitelist_(std::move(systemGroupContainerMapping)) {}

std::optional<std::string>
QRVWhitelist::wellknownSystemContainerForId(const std::string& identifier) const {
    return lookup(systemWhitelist_, identifier);
}

std::optional<std::string>
QRVWhitelist::wellknownSystemGroupContainerForId(const std::string& identifier) const {
    return lookup(systemGroupWhitelist_, identifier);
}

bool QRVWhitelist::systemContainerIdIsWellknown(const std::string& identifier) const {
    return systemWhitelist_.count(identifier) != 0;
}

bool QRVWhitelist::systemGroupContainerIdIsWellknown(const std::string& identifier) const {
    return systemGroupWhitelist_.count(identifier) != 0;
}

std::vector<std::string> QRVWhitelist::wellknownSystemContainers() const {
    return keysOf(systemWhitelist_);
}

std::vector<std::string> QRVWhitelist::wellknownSystemGroupContainers() const {
    return keysOf(systemGroupWhitelist_);
}

bool QRVWhitelist::containerIdIsWellknown(const std::string& identifier,
                                          QRVContainerContentClass containerClass) const {
    if (containerClass == kQRVContainerClassSystemGroup)
        return systemGroupContainerIdIsWellknown(identifier);
    if (containerClass == kQRVContainerClassDataSystem)
        return systemContainerIdIsWellknown(identifier);
    return false;
}

std::optional<std::string>
QRVWhitelist::wellknownContainerForId(const std::string& identifier,
                                      QRVContainerContentClass containerClass) const {
    if (containerClass == kQRVContainerClassSystemGroup)
        return wellknownSystemGroupContainerForId(identifier);
    if (containerClass == kQRVContainerClassDataSystem)
        return wellknownSystemContainerForId(identifier);
    return std::nullopt;
}

} // namespace crated
