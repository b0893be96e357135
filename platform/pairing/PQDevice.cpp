#include "platform/pairing/PQDevice.h"

#include "platform/foundation/Uuid.h"
#include "platform/hop/HOPProtocol.h"

namespace platform::pairing {

namespace device = platform::hop::device;

static std::string stringAt(const Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.asString() : std::string();
}

Value PQDevice::valueForProperty(const std::string& property) const {
    if (property == PQDevicePropertyPairingID) {
        auto id = Uuid::parse(pairingID());
        return id ? Value(*id) : Value();
    }
    if (property == PQDevicePropertyName)
        return stringAt(value_, device::kName);
    if (property == PQDevicePropertyLocalPairingDataStorePath)
        return stringAt(value_, device::kStorePath);
    auto props = value_.find(device::kProperties);
    if (props == value_.end() || !props->second.isDictionary())
        return Value();
    auto it = props->second.asDictionary().find(property);
    return it == props->second.asDictionary().end() ? Value() : it->second;
}

std::string PQDevice::pairingID() const {
    return stringAt(value_, device::kUniqueIDOverride);
}

std::string PQDevice::bluetoothID() const {
    return stringAt(value_, device::kNSUUID);
}

bool PQDevice::isActive() const {
    auto it = value_.find(device::kIsActive);
    return it != value_.end() && it->second.isBool() && it->second.asBool();
}

} // namespace platform::pairing
