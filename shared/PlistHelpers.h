#pragma once

#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

// Typed look-ups in property-list dictionaries read from files and messages: a value of the
// wrong type counts as absent.
namespace shared::plist {

const std::string* stringForKey(const platform::Dictionary& d, const std::string& key);
const platform::Dictionary* dictionaryForKey(const platform::Dictionary& d, const std::string& key);
const platform::Array* arrayForKey(const platform::Dictionary& d, const std::string& key);
const platform::Data* dataForKey(const platform::Dictionary& d, const std::string& key);
// Integers only (booleans and reals do not count).
std::optional<int64_t> integerForKey(const platform::Dictionary& d, const std::string& key);
// Booleans only.
std::optional<bool> boolForKey(const platform::Dictionary& d, const std::string& key);
// Any number, booleans included, as the platform's number objects behave.
std::optional<double> numberForKey(const platform::Dictionary& d, const std::string& key);

bool arrayContainsOnly(const platform::Array& a, platform::Value::Type type);

// A property-list file whose top object must be a dictionary.
platform::Result<platform::Dictionary> readDictionaryFile(const std::string& path);
platform::Status writeDictionaryFile(const std::string& path, const platform::Dictionary& d,
                                     platform::PropertyListFormat format =
                                         platform::PropertyListFormat::Binary);

} // namespace shared::plist
