#include "platform/protobuf/PBField.h"

#include <cmath>

namespace platform::protobuf {

// Converts to unsigned 32-bit; 0 for a negative operand (and for NaN).
static uint32_t toUnsigned32(double x) {
    if (!(x >= 0) || x >= 4294967296.0)
        return 0;
    return uint32_t(x);
}

uint32_t PBHashDouble(double value) {
    const double a = std::fabs(value);
    const double r = std::floor(a + 0.5);
    return toUnsigned32(std::fmod(r, 4294967295.0)) * 2654435761u + toUnsigned32((a - r) * 4294967295.0);
}

// FNV-1a.
uint32_t PBHashBytes(const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < count; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

} // namespace platform::protobuf
