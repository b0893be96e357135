#include "platform/foundation/Uuid.h"

#include "platform/foundation/Hex.h"

#include <cstdio>
#include <random>

namespace platform {

Uuid Uuid::random() {
    static thread_local std::random_device device;
    Bytes b;
    for (size_t i = 0; i < b.size(); i += 4) {
        uint32_t r = device();
        for (size_t j = 0; j < 4; ++j)
            b[i + j] = uint8_t(r >> (8 * j));
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40); // version 4
    b[8] = uint8_t((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(b);
}

std::optional<Uuid> Uuid::parse(const std::string& text) {
    if (text.size() != 36)
        return std::nullopt;
    Bytes b{};
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexDigitValue(text[i]), lo = hexDigitValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        b[byte++] = uint8_t(hi << 4 | lo);
        i += 2;
    }
    return Uuid(b);
}

bool Uuid::isNil() const {
    for (auto c : bytes_)
        if (c)
            return false;
    return true;
}

std::string Uuid::string() const {
    char buf[37];
    const auto& b = bytes_;
    std::snprintf(buf, sizeof buf,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return buf;
}

} // namespace platform
