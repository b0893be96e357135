#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/archiver/ArchiveFormat.h"
#include "platform/archiver/JXSecureCoding.h"

namespace platform::archiver {

class JXKeyedUnarchiver;

// A class a decode may accept: its archived name and, for a coded class, how to make one.
struct JXClass {
    using Maker = std::shared_ptr<JXSecureCoding> (*)(JXKeyedUnarchiver&);

    std::string_view name;
    Maker make = nullptr; // null for the value classes the archiver knows itself

    bool operator==(const JXClass& other) const { return name == other.name; }
};

inline constexpr JXClass kJXNull{kJXNullClass};
inline constexpr JXClass kJXNumber{kJXNumberClass};
inline constexpr JXClass kJXString{kJXStringClass};
inline constexpr JXClass kJXDate{kJXDateClass};
inline constexpr JXClass kJXData{kJXDataClass};
inline constexpr JXClass kJXArray{kJXArrayClass};
inline constexpr JXClass kJXDictionary{kJXDictionaryClass};
inline constexpr JXClass kJXError{kJXErrorClass};

// The classes of property-list values: what an error's user info may hold.
std::span<const JXClass> propertyListClasses();

template <class T> std::shared_ptr<JXSecureCoding> makeFromCoder(JXKeyedUnarchiver& coder) {
    return T::initWithCoder(coder);
}

template <class T> constexpr JXClass jxClass() { return JXClass{T::kClassName, &makeFromCoder<T>}; }

// "{JXString, JXNumber}", for exception reasons.
std::string describeClasses(std::span<const JXClass> classes);

} // namespace platform::archiver
