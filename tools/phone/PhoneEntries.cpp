/*
 * Turns the command line's K=V strings into a dictionary of typed values. dictionary cuts each
 * entry into key, type and text; where a type is written, typed picks the parser for it. The
 * parsers take the text whole or return nothing, and the first entry that fails ends the
 * conversion with its reason in complaint.
 */
#include "tools/phone/PhoneEntries.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace phone {

using platform::Data;
using platform::Dictionary;
using platform::Value;

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<int64_t> wholeNumber(const std::string& text) {
    int64_t value = 0;
    // from_chars takes no leading space or plus sign and reports overflow through ec; the test of
    // end refuses a tail, as in "12x".
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> realNumber(const std::string& text) {
    // strtod would skip leading white space, so it is refused first. The later test drops "inf",
    // "nan" and overflows such as "1e999".
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// "0aFF" gives the bytes 10 and 255. Empty text gives empty data, not a failure.
std::optional<Data> PhoneEntries::hexBytes(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    Data bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(uint8_t(high * 16 + low));
    }
    return bytes;
}

std::optional<Value> PhoneEntries::typed(const std::string& type, const std::string& text,
                                         std::string* complaint) {
    // A parser that succeeds returns at once; one that fails sets wanted and falls through to the
    // shared complaint at the end.
    const char* wanted = nullptr;
    if (type == "text")
        return Value(text);
    if (type == "int") {
        if (auto n = wholeNumber(text))
            return Value(*n);
        wanted = "a whole number of 64 bits";
    } else if (type == "real") {
        if (auto d = realNumber(text))
            return Value(*d);
        wanted = "a decimal number";
    } else if (type == "bool") {
        if (text == "true" || text == "false")
            return Value(text == "true");
        wanted = "true or false";
    } else if (type == "hex") {
        if (auto bytes = hexBytes(text))
            return Value(*bytes);
        wanted = "hexadecimal bytes";
    } else {
        *complaint = "the type " + type + " is none of text, int, real, bool and hex";
        return std::nullopt;
    }
    *complaint = "\"" + text + "\" is not " + wanted;
    return std::nullopt;
}

std::optional<Dictionary> PhoneEntries::dictionary(const std::vector<std::string>& entries,
                                                   std::string* complaint) {
    Dictionary out;
    for (const auto& entry : entries) {
        // The cut is at the first equals sign, so "a=b=c" gives the key "a" and the text "b=c".
        const auto eq = entry.find('=');
        if (eq == std::string::npos) {
            out[entry] = true;
            continue;
        }
        std::string key = entry.substr(0, eq);
        const std::string text = entry.substr(eq + 1);
        // The last colon starts the type: "x:y:int=5" stores 5 under "x:y". A key that itself
        // holds a colon therefore needs a type written out.
        const auto colon = key.rfind(':');
        if (colon == std::string::npos) {
            out[key] = text;
            continue;
        }
        auto value = typed(key.substr(colon + 1), text, complaint);
        if (!value) {
            *complaint = entry + ": " + *complaint;
            return std::nullopt;
        }
        out[key.substr(0, colon)] = *value;
    }
    return out;
}

} // namespace phone
