#include "platform/simkernel/DeviceState.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/Notify.h"

#include <cerrno>
#include <charconv>

namespace platform::simkernel {

static constexpr const char* kBatteryLevelKey = "BatteryLevel";
static constexpr const char* kChargingKey = "Charging";
static constexpr const char* kScreenOnKey = "ScreenOn";
static constexpr const char* kNetworkKey = "Network";

struct NetworkName {
    NetworkState state;
    const char* name;
};

static constexpr NetworkName kNetworkNames[] = {
    {NetworkState::None, "none"},
    {NetworkState::Expensive, "expensive"},
    {NetworkState::Inexpensive, "inexpensive"},
};

static const char* nameOf(NetworkState state) {
    for (const auto& row : kNetworkNames)
        if (row.state == state)
            return row.name;
    return "none";
}

static std::optional<NetworkState> networkNamed(const std::string& name) {
    for (const auto& row : kNetworkNames)
        if (name == row.name)
            return row.state;
    return std::nullopt;
}

static std::optional<bool> switchNamed(const std::string& word, const char* on, const char* off) {
    if (word == on)
        return true;
    if (word == off)
        return false;
    return std::nullopt;
}

static std::optional<int64_t> percent(const std::string& text) {
    int64_t value = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

Dictionary DeviceState::toDictionary() const {
    return {{kBatteryLevelKey, batteryLevel},
            {kChargingKey, charging},
            {kScreenOnKey, screenOn},
            {kNetworkKey, nameOf(network)}};
}

DeviceState DeviceState::fromDictionary(const Dictionary& d) {
    DeviceState s;
    auto level = d.find(kBatteryLevelKey);
    if (level != d.end() && level->second.isInteger() && level->second.asInt() >= 0 &&
        level->second.asInt() <= 100)
        s.batteryLevel = level->second.asInt();
    auto charging = d.find(kChargingKey);
    if (charging != d.end() && charging->second.isBool())
        s.charging = charging->second.asBool();
    auto screen = d.find(kScreenOnKey);
    if (screen != d.end() && screen->second.isBool())
        s.screenOn = screen->second.asBool();
    auto network = d.find(kNetworkKey);
    if (network != d.end() && network->second.isString())
        s.network = networkNamed(network->second.asString()).value_or(s.network);
    return s;
}

bool DeviceState::apply(const std::string& setting) {
    const auto equals = setting.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = setting.substr(0, equals);
    const std::string value = setting.substr(equals + 1);
    if (name == "battery") {
        auto level = percent(value);
        if (level)
            batteryLevel = *level;
        return level.has_value();
    }
    std::optional<bool> on;
    if (name == "charging" && (on = switchNamed(value, "yes", "no")))
        charging = *on;
    else if (name == "screen" && (on = switchNamed(value, "on", "off")))
        screenOn = *on;
    else if (name == "network" && networkNamed(value))
        network = *networkNamed(value);
    else
        return false;
    return true;
}

DeviceState readDeviceState() {
    auto plist = readPropertyListFile(DevicePath(kDeviceStateDevicePath));
    if (!plist || !plist->isDictionary())
        return {};
    return DeviceState::fromDictionary(plist->asDictionary());
}

Status writeDeviceState(const DeviceState& state) {
    return writePropertyListFile(DevicePath(kDeviceStateDevicePath), Value(state.toDictionary()),
                                 PropertyListFormat::Xml);
}

Status changeDeviceState(const DeviceState& state) {
    PLATFORM_TRY(writeDeviceState(state));
    if (notify_post(kDeviceStateChangedNotification) != NOTIFY_STATUS_OK)
        return Error::posix(EIO, std::string("cannot post ") + kDeviceStateChangedNotification);
    return {};
}

} // namespace platform::simkernel
