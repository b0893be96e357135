/*
 * Turns values into text for the log, checking the ZULLog switch on each call. With it on, the
 * value is first written as text, then hashed with SipHash under a random key that the whole
 * process shares, and the hash is printed as a short tag.
 */
#include "calendarsync/ZULObfuscate.h"

#include "calendarsync/ZULLog.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kVoid = "[VOID]";

struct HashKey {
    uint64_t k0, k1;
};

// Filled with random bytes on first use and constant from then on; a static local is initialised
// once even when threads race.
const HashKey& processKey() {
    static const HashKey key = [] {
        HashKey k{};
        arc4random_buf(&k, sizeof k);
        return k;
    }();
    return key;
}

uint64_t rotl(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    }
    void absorb(uint64_t m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

// SipHash-2-4 under the process key, folded to 32 bits.
uint32_t keyedHash(const std::string& text) {
    const auto& key = processKey();
    SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
               key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
    // Whole 8-byte words are absorbed first, then a last word with the leftover bytes and the
    // length in its top byte. For 11 bytes, one full word is followed by 3 bytes and the value 11.
    size_t full = text.size() / 8 * 8;
    for (size_t at = 0; at < full; at += 8) {
        uint64_t m;
        std::memcpy(&m, text.data() + at, 8);
        s.absorb(m);
    }
    uint64_t last = uint64_t(text.size()) << 56;
    for (size_t i = full; i < text.size(); ++i)
        last |= uint64_t(uint8_t(text[i])) << (8 * (i - full));
    s.absorb(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.round();
    uint64_t h = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return uint32_t(h ^ (h >> 32));
}

std::string redacted(const std::string& text) {
    char out[16];
    std::snprintf(out, sizeof out, "[%08lx]", static_cast<unsigned long>(keyedHash(text)));
    return out;
}

} // namespace

std::optional<std::string> ZULObfuscate(const std::optional<std::string>& text) {
    if (!ZULLog::obfuscate() || !text)
        return text;
    return redacted(*text);
}

static std::string redactedDigits(std::string digits) {
    if (!ZULLog::obfuscate())
        return digits;
    return redacted(digits);
}

// Hashes the digits as text, so with the switch on 42 gets the same tag as the string "42".
std::string ZULObfuscate(int64_t number) {
    return redactedDigits(std::to_string(number));
}

std::string ZULObfuscate(uint64_t number) {
    return redactedDigits(std::to_string(number));
}

// What a number formatter of no style makes of a double: digits only, rounded half to even.
static std::string formatterDigits(double number) {
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number < 0 ? "-\u221e" : "\u221e";
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char out[400];
    std::snprintf(out, sizeof out, "%.0f", number);
    return out;
}

static std::string describeDouble(double number) {
    return platform::Value(number).description();
}

// Rounding comes before hashing, so with the switch on 2.5 and 2.0 share the tag of "2".
std::string ZULObfuscate(double number) {
    if (!ZULLog::obfuscate())
        return describeDouble(number);
    return redacted(formatterDigits(number));
}

std::optional<std::string>
ZULObfuscateDescribed(const std::function<std::optional<std::string>()>& describe) {
    std::optional<std::string> description;
    try {
        description = describe();
    } catch (...) {
        // An exception from describe() stops here; with the switch off the caller gets no text
        // instead of the marker.
        return ZULLog::obfuscate() ? std::optional<std::string>(kVoid) : std::nullopt;
    }
    if (!ZULLog::obfuscate())
        return description;
    if (!description)
        return kVoid;
    return redacted(*description);
}
