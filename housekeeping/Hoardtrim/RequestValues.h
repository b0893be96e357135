#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

// Values taken out of request dictionaries, which any caller of the purge service shapes.
namespace hoardtrim {

// The value when it is a string, else none.
const std::string* evaluateString(const platform::Value* value);
// The value when it is a number (a boolean is one), else none.
const platform::Value* evaluateNumber(const platform::Value* value);
// Its boolean value when it is a number, else NO.
bool evaluateBool(const platform::Value* value);
// The info's "HOARD_PURGE_URGENCY" when it is a number from 1 to 4, else 3.
int64_t urgencyFromInfo(const platform::Dictionary& info);

// The value under key of a dictionary, or none.
const platform::Value* valueFor(const platform::Dictionary& dictionary, const char* key);
// The integer value of a number under key; 0 when there is none.
int64_t integerFor(const platform::Dictionary& dictionary, const char* key);

} // namespace hoardtrim
