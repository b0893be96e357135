#include "shared/installutilities/ZEValueHelpers.h"

namespace shared {

using platform::Value;

bool ZEIsKindOfClass(const Value& object, ZEClass cls) {
    switch (cls) {
    case ZEClass::String:
        return object.isString();
    case ZEClass::Number:
        return object.isNumber();
    case ZEClass::Data:
        return object.isData();
    case ZEClass::Date:
        return object.isDate();
    case ZEClass::Array:
        return object.isArray();
    case ZEClass::Dictionary:
        return object.isDictionary();
    }
    return false;
}

static bool containsOnly(const platform::Array& elements, ZEClass cls) {
    for (const auto& element : elements) {
        if (!ZEIsKindOfClass(element, cls))
            return false;
    }
    return true;
}

std::optional<std::string> ZEStringifyObject(const Value& object) {
    if (object.isNull())
        return std::nullopt;
    if (object.isString())
        return object.asString();
    return object.description();
}

bool ZEArrayContainsOnlyClass(const Value& array, ZEClass cls) {
    return !array.isArray() || containsOnly(array.asArray(), cls);
}

bool ZEBooleanValue(const Value& object, bool defaultValue) {
    if (object.isBool())
        return object.asBool();
    if (object.isDouble())
        return object.asDouble() != 0;
    if (object.isInteger())
        return object.asUInt() != 0;
    return defaultValue;
}

Value ZEArrayifyThing(const Value& object, ZEClass cls) {
    if (object.isNull())
        return {};
    if (object.isArray())
        return containsOnly(object.asArray(), cls) ? object : Value();
    if (ZEIsKindOfClass(object, cls))
        return platform::Array{object};
    return {};
}

Value ZEArrayifyThing(const ZESet& set, ZEClass cls) {
    return containsOnly(set.members, cls) ? Value(set.members) : Value();
}

} // namespace shared
