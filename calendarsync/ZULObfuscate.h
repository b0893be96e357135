#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Redaction of user data before it is logged. With the ZULLog switch off every value comes
// back as it is; on, a text becomes "[xxxxxxxx]", eight hex digits of a hash keyed per
// process, so equal texts stay equal within the process and cannot be matched outside it.
std::optional<std::string> ZULObfuscate(const std::optional<std::string>& text);
// A number is redacted as its plain decimal digits.
std::string ZULObfuscate(int64_t number);
std::string ZULObfuscate(uint64_t number);
// Any other integer, so that an int picks neither of the above nor the double over the other.
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string ZULObfuscate(T number) {
    if constexpr (std::is_signed_v<T>)
        return ZULObfuscate(int64_t(number));
    else
        return ZULObfuscate(uint64_t(number));
}
// A fractional number, with the switch on, as its digits rounded half to even to a whole
// number ("2" for 2.5, "-0" for -0.4); off, as it describes itself ("2.5").
std::string ZULObfuscate(double number);
// Any other object, through its description: none, or one that raises, gives "[VOID]".
std::optional<std::string>
ZULObfuscateDescribed(const std::function<std::optional<std::string>()>& describe);
