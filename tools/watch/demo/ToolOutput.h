#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace watch::demo {

// The property lists a tool printed, one XML document after another (phone, hopctl, tubectl);
// lines between them are skipped.
std::vector<platform::Value> propertyListsIn(const std::string& output);

// The dictionaries among them.
std::vector<platform::Dictionary> dictionariesIn(const std::string& output);

// A value as a person reads it: strings bare, booleans in words, a dictionary as
// "{key = value, …}".
std::string plainText(const platform::Value& value);

// The string of a dictionary entry, empty when it has none.
std::string stringAt(const platform::Dictionary& d, std::string_view key);

// The dictionary a phone's print of a watch send carries as its payload; empty when none.
platform::Dictionary payloadOf(const platform::Dictionary& send);

// The text of the first length-delimited field of a protocol-buffer message, as the
// connectivity daemon's requests and replies carry their data; empty when it has none.
std::string firstTextField(const platform::Data& message);

} // namespace watch::demo
