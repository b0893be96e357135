#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// Coercions of property-list values, shared by the installer (Bundlewright) and the app
// install conduit (wareferryd).
namespace shared {

// The classes a value can be a kind of. Booleans are numbers.
enum class ZEClass { String, Number, Data, Date, Array, Dictionary };

bool ZEIsKindOfClass(const platform::Value& object, ZEClass cls);

// An unordered collection of values, as the platform's set class holds them.
struct ZESet {
    platform::Array members;
};

// None for null; a string itself; anything else as "%@" prints it.
std::optional<std::string> ZEStringifyObject(const platform::Value& object);

// True when every element is of the class (also for an empty array or a non-array, as for
// a null one); stops at the first element that is not.
bool ZEArrayContainsOnlyClass(const platform::Value& array, ZEClass cls);

// A number's (or boolean's) truth; the default for anything else, strings included.
bool ZEBooleanValue(const platform::Value& object, bool defaultValue);

// Null for null; an array of the class itself; a value of the class as a one-element array;
// null for anything else.
platform::Value ZEArrayifyThing(const platform::Value& object, ZEClass cls);
// A set's members as an array when all are of the class, else null.
platform::Value ZEArrayifyThing(const ZESet& set, ZEClass cls);

} // namespace shared
