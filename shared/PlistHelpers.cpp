#include "shared/PlistHelpers.h"

namespace shared::plist {

using platform::Value;

static const Value* find(const platform::Dictionary& d, const std::string& key, Value::Type t) {
    auto it = d.find(key);
    return it != d.end() && it->second.type() == t ? &it->second : nullptr;
}

const std::string* stringForKey(const platform::Dictionary& d, const std::string& key) {
    const Value* v = find(d, key, Value::Type::String);
    return v ? &v->asString() : nullptr;
}

const platform::Dictionary* dictionaryForKey(const platform::Dictionary& d, const std::string& key) {
    const Value* v = find(d, key, Value::Type::Dictionary);
    return v ? &v->asDictionary() : nullptr;
}

const platform::Array* arrayForKey(const platform::Dictionary& d, const std::string& key) {
    const Value* v = find(d, key, Value::Type::Array);
    return v ? &v->asArray() : nullptr;
}

const platform::Data* dataForKey(const platform::Dictionary& d, const std::string& key) {
    const Value* v = find(d, key, Value::Type::Data);
    return v ? &v->asData() : nullptr;
}

std::optional<int64_t> integerForKey(const platform::Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    if (it == d.end() || !it->second.isInteger())
        return std::nullopt;
    return it->second.asInt();
}

std::optional<bool> boolForKey(const platform::Dictionary& d, const std::string& key) {
    const Value* v = find(d, key, Value::Type::Bool);
    return v ? std::optional<bool>(v->asBool()) : std::nullopt;
}

std::optional<double> numberForKey(const platform::Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    if (it == d.end() || !it->second.isNumber())
        return std::nullopt;
    return it->second.asDouble();
}

bool arrayContainsOnly(const platform::Array& a, Value::Type type) {
    for (const auto& v : a)
        if (v.type() != type)
            return false;
    return true;
}

platform::Result<platform::Dictionary> readDictionaryFile(const std::string& path) {
    auto value = platform::readPropertyListFile(path);
    if (!value)
        return value.error();
    if (!value->isDictionary())
        return platform::Error::withDescription(platform::kPropertyListErrorDomain, 3,
                                                path + " does not hold a dictionary");
    return std::move(value->asDictionary());
}

platform::Status writeDictionaryFile(const std::string& path, const platform::Dictionary& d,
                                     platform::PropertyListFormat format) {
    return platform::writePropertyListFile(path, Value(d), format);
}

} // namespace shared::plist
