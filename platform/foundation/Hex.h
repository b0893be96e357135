#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(char c);
// Bytes as lower-case hexadecimal digits, two a byte, nothing between them.
std::string hexString(std::span<const uint8_t> bytes);
// The bytes such digits spell (either case); none for an odd count or any other character.
std::optional<std::vector<uint8_t>> dataFromHex(std::string_view digits);

} // namespace platform
