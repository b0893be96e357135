#include "tools/watch/demo/ToolOutput.h"

#include "platform/foundation/PropertyList.h"

namespace watch::demo {

std::vector<platform::Value> propertyListsIn(const std::string& output) {
    static const std::string kStart = "<?xml", kEnd = "</plist>";
    std::vector<platform::Value> values;
    for (size_t at = output.find(kStart); at != std::string::npos;
         at = output.find(kStart, at + 1)) {
        const size_t end = output.find(kEnd, at);
        if (end == std::string::npos)
            break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(output.data() + at);
        auto value = platform::readPropertyList({bytes, end + kEnd.size() - at});
        if (value)
            values.push_back(std::move(*value));
    }
    return values;
}

std::vector<platform::Dictionary> dictionariesIn(const std::string& output) {
    std::vector<platform::Dictionary> out;
    for (auto& value : propertyListsIn(output))
        if (value.isDictionary())
            out.push_back(std::move(value.asDictionary()));
    return out;
}

std::string plainText(const platform::Value& value) {
    if (value.isString())
        return value.asString();
    if (value.isBool())
        return value.asBool() ? "true" : "false";
    if (value.isDictionary()) {
        std::string text;
        for (const auto& [key, entry] : value.asDictionary())
            text += (text.empty() ? "" : ", ") + key + " = " + plainText(entry);
        return "{" + text + "}";
    }
    if (value.isArray()) {
        std::string text;
        for (const auto& entry : value.asArray())
            text += (text.empty() ? "" : ", ") + plainText(entry);
        return "[" + text + "]";
    }
    return value.description();
}

std::string stringAt(const platform::Dictionary& d, std::string_view key) {
    return platform::getOr<std::string>(d, key, {});
}

platform::Dictionary payloadOf(const platform::Dictionary& send) {
    return platform::getOr<platform::Dictionary>(send, "payload", {});
}

std::string firstTextField(const platform::Data& message) {
    for (size_t at = 0; at + 1 < message.size();) {
        const uint8_t key = message[at++];
        const uint8_t wireType = key & 0x7;
        if (wireType == 0) {
            while (at < message.size() && (message[at++] & 0x80)) {
            }
            continue;
        }
        if (wireType != 2 || at >= message.size())
            return {};
        const size_t length = message[at++];
        if (length >= 0x80 || at + length > message.size())
            return {};
        return std::string(message.begin() + long(at), message.begin() + long(at + length));
    }
    return {};
}

} // namespace watch::demo
