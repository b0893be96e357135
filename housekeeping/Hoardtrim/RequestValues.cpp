#include "housekeeping/Hoardtrim/RequestValues.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "platform/purge/HoardpurgeKeys.h"

namespace hoardtrim {

using platform::Value;

namespace {

const Value kNone;

const Value& shown(const Value* value) {
    return value ? *value : kNone;
}

} // namespace

const std::string* evaluateString(const Value* value) {
    purgeLog().debug("evaluating: %@", shown(value));
    if (value && value->isString())
        return &value->asString();
    purgeLog().debug("value is not an JXNumber, returning nil");
    return nullptr;
}

const Value* evaluateNumber(const Value* value) {
    purgeLog().debug("evaluating: %@", shown(value));
    if (value && value->isNumber())
        return value;
    purgeLog().debug("value is not an JXNumber, returning nil");
    return nullptr;
}

bool evaluateBool(const Value* value) {
    purgeLog().debug("evaluating: %@", shown(value));
    if (value && value->isNumber())
        return value->asBool();
    purgeLog().debug("value is not an JXNumber, returning false");
    return false;
}

int64_t urgencyFromInfo(const platform::Dictionary& info) {
    const Value* number = evaluateNumber(valueFor(info, platform::purge::kHoardpurgeUrgencyKey));
    if (number) {
        int64_t urgency = number->asInt();
        if (urgency >= 1 && urgency <= 4)
            return urgency;
    }
    return 3;
}

const Value* valueFor(const platform::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

int64_t integerFor(const platform::Dictionary& dictionary, const char* key) {
    const Value* value = valueFor(dictionary, key);
    return value && value->isNumber() ? value->asInt() : 0;
}

} // namespace hoardtrim
