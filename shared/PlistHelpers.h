#pragma once

#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

// Property-list helpers for files and messages; typed look-ups are platform::get<T>.
namespace shared::plist {

bool arrayContainsOnly(const platform::Array& a, platform::Value::Type type);

// A property-list file whose top object must be a dictionary.
platform::Result<platform::Dictionary> readDictionaryFile(const std::string& path);
platform::Status writeDictionaryFile(const std::string& path, const platform::Dictionary& d,
                                     platform::PropertyListFormat format =
                                         platform::PropertyListFormat::Binary);

} // namespace shared::plist
