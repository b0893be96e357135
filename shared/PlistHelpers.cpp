#include "shared/PlistHelpers.h"

namespace shared::plist {

using platform::Value;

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
