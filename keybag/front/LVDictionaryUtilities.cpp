#include "keybag/front/LVDictionaryUtilities.h"

#include <cstring>

namespace lockvaultd {

// Numbers as the platform's number objects are: integers and reals, not booleans.
static const platform::Value* number(const platform::Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end() || !(it->second.isInteger() || it->second.isDouble()))
        return nullptr;
    return &it->second;
}

const platform::Data* dict_get_data(const platform::Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    return it != dict.end() && it->second.isData() ? &it->second.asData() : nullptr;
}

int32_t dict_get_int(const platform::Dictionary& dict, const std::string& key) {
    const platform::Value* v = number(dict, key);
    return v ? int32_t(v->asInt()) : -1;
}

long long dict_get_long_long(const platform::Dictionary& dict, const std::string& key) {
    const platform::Value* v = number(dict, key);
    return v ? static_cast<long long>(v->asInt()) : -1;
}

int64_t dict_get_int64(const platform::Dictionary& dict, const std::string& key) {
    const platform::Value* v = number(dict, key);
    return v ? v->asInt() : -1;
}

bool dict_get_bool(const platform::Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    return it != dict.end() && it->second.isBool() && it->second.asBool();
}

const std::string* dict_get_string(const platform::Dictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    return it != dict.end() && it->second.isString() ? &it->second.asString() : nullptr;
}

int dict_get_cstring(const platform::Dictionary& dict, const std::string& key, char* buffer,
                     size_t size) {
    const std::string* s = dict_get_string(dict, key);
    if (!s || !buffer || s->size() + 1 > size)
        return 0;
    std::memcpy(buffer, s->c_str(), s->size() + 1);
    return 1;
}

} // namespace lockvaultd
