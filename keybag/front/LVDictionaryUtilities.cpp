#include "keybag/front/LVDictionaryUtilities.h"

#include <cstring>
#include <optional>

namespace lockvaultd {

// Numbers as the platform's number objects are: integers and reals, not booleans.
static std::optional<int64_t> number(const platform::Dictionary& dict, const std::string& key) {
    if (auto i = platform::get<int64_t>(dict, key))
        return i;
    if (auto real = platform::get<double>(dict, key))
        return platform::Value(*real).asInt();
    return std::nullopt;
}

const platform::Data* dict_get_data(const platform::Dictionary& dict, const std::string& key) {
    return platform::get<platform::Data>(dict, key);
}

int32_t dict_get_int(const platform::Dictionary& dict, const std::string& key) {
    return int32_t(number(dict, key).value_or(-1));
}

long long dict_get_long_long(const platform::Dictionary& dict, const std::string& key) {
    return static_cast<long long>(number(dict, key).value_or(-1));
}

int64_t dict_get_int64(const platform::Dictionary& dict, const std::string& key) {
    return number(dict, key).value_or(-1);
}

bool dict_get_bool(const platform::Dictionary& dict, const std::string& key) {
    return platform::getOr(dict, key, false);
}

const std::string* dict_get_string(const platform::Dictionary& dict, const std::string& key) {
    return platform::get<std::string>(dict, key);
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
