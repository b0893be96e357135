#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Typed look-ups in the daemon's dictionaries: a value of another type counts as absent.
namespace lockvaultd {

// The value when it is data, else null.
const platform::Data* dict_get_data(const platform::Dictionary& dict, const std::string& key);
// Numbers as a 32-bit integer, else -1.
int32_t dict_get_int(const platform::Dictionary& dict, const std::string& key);
// Numbers as a 64-bit integer, else -1.
long long dict_get_long_long(const platform::Dictionary& dict, const std::string& key);
int64_t dict_get_int64(const platform::Dictionary& dict, const std::string& key);
// Booleans as they are, else false.
bool dict_get_bool(const platform::Dictionary& dict, const std::string& key);
// The value when it is a string, else null.
const std::string* dict_get_string(const platform::Dictionary& dict, const std::string& key);
// 1 after copying the string and its terminator into buffer; 0 when absent, not a string or
// too long for `size`.
int dict_get_cstring(const platform::Dictionary& dict, const std::string& key, char* buffer,
                     size_t size);

} // namespace lockvaultd
