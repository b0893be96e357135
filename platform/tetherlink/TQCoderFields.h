#pragma once

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// The optional string and data fields of the framework's archived objects, read with their
// class checked: a value of another class makes the decode fail.
namespace platform::tetherlink::coder {

inline std::optional<std::string> decodeString(archiver::JXKeyedUnarchiver& c, std::string_view key) {
    auto o = c.decodeObjectOfClass(archiver::kJXString, key);
    if (o.isNull())
        return std::nullopt;
    return o.value().asString();
}

inline std::optional<Data> decodeData(archiver::JXKeyedUnarchiver& c, std::string_view key) {
    auto o = c.decodeObjectOfClass(archiver::kJXData, key);
    if (o.isNull())
        return std::nullopt;
    return o.value().asData();
}

template <class T> Value optionalValue(const std::optional<T>& v) {
    return v ? Value(*v) : Value();
}

} // namespace platform::tetherlink::coder
