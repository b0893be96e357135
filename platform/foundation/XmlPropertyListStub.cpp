// Placeholder until the XML codec lands.
#include "platform/foundation/PropertyList.h"
namespace platform {
Result<Value> readXmlPropertyList(std::span<const uint8_t>, const PropertyListLimits&) {
    return Error::withDescription(kPropertyListErrorDomain, 1, "not built yet");
}
Result<Data> writeXmlPropertyList(const Value&) {
    return Error::withDescription(kPropertyListErrorDomain, 1, "not built yet");
}
} // namespace platform
