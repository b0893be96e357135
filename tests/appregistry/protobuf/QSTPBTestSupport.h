#pragma once

#include "platform/protobuf/PBDataReader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace appregistry::test {

using Bytes = std::vector<uint8_t>;

// "0a 03 61" (spaces optional) to bytes.
inline Bytes fromHex(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const Bytes& bytes) {
    std::string out;
    char b[4];
    for (uint8_t c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02x" : " %02x", c);
        out += b;
    }
    return out;
}

inline Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reads a message of class M from the bytes; the result of the class's reader function.
template <class M> bool readInto(M& message, const Bytes& bytes) {
    platform::protobuf::PBDataReader reader(bytes);
    return message.readFrom(reader);
}

} // namespace appregistry::test
