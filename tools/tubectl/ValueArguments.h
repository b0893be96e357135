#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>
#include <utility>

namespace platform::tubectl {

// How a command-line value is typed.
enum class ValueForm {
    Simple,  // a decimal integer that fits in int64, true/false, else a string
    String,  // always a string
    UInt,    // an unsigned 64-bit integer
    DataHex, // bytes as hexadecimal digits
    Uuid,    // the canonical 36-character form
};

Result<Value> parseTypedValue(const std::string& text, ValueForm form);
// "key=value"; the key may not be empty, the value may.
Result<std::pair<std::string, Value>> parseKeyValue(const std::string& argument, ValueForm form);

// A property list (XML or binary) from a file, from standard input for "-", or the argument
// itself when it starts with '<' (after any white space).
Result<Value> readPropertyListArgument(const std::string& argument);

// A value as an XML property list. A property list holds no null and no descriptor: null
// entries of a dictionary are left out (an absent key reads as null anyway); nulls in arrays
// and descriptors become the strings "(null)" and "(file descriptor)", so positions stay.
Result<std::string> xmlForDisplay(const Value& value);

} // namespace platform::tubectl
