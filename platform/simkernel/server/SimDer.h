#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::simkernel {

// The key store's side of its DER parameter dictionaries: a SET of SEQUENCE {UTF8String key,
// value}, entries in key order (tag, then content bytes, then the shorter key first).
// Reading is bounded by the input and refuses anything malformed.
class SimDer {
public:
    struct Item {
        uint8_t tag = 0;
        Data content;
    };
    using Dictionary = std::map<std::string, Item>;

    static constexpr uint8_t kBoolean = 0x01;
    static constexpr uint8_t kInteger = 0x02;
    static constexpr uint8_t kOctetString = 0x04;
    static constexpr uint8_t kUtf8String = 0x0C;
    static constexpr uint8_t kSequence = 0x30;
    static constexpr uint8_t kSet = 0x31;

    static Item integer(int64_t value);
    static Item octets(const Data& bytes);
    static Item boolean(bool value);

    // The encoded dictionary; keys must be shorter than 128 bytes.
    static Data encodeDictionary(const Dictionary& entries);
    // None for malformed input, a key that occurs twice or trailing bytes.
    static std::optional<Dictionary> decodeDictionary(std::span<const uint8_t> bytes);
    // The INTEGER's value (1 to 8 content bytes, sign-extended); none otherwise.
    static std::optional<int64_t> integerValue(const Item& item);
};

} // namespace platform::simkernel
