// Placeholder until the binary codec lands.
#include "platform/foundation/PropertyList.h"
namespace platform {
Result<Value> readBinaryPropertyList(std::span<const uint8_t>, const PropertyListLimits&) {
    return Error::withDescription(kPropertyListErrorDomain, 1, "not built yet");
}
Result<Data> writeBinaryPropertyList(const Value&) {
    return Error::withDescription(kPropertyListErrorDomain, 1, "not built yet");
}
} // namespace platform
