#pragma once

#include <cstdint>
#include <map> // many callers get std::map from here
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Uuid.h"

namespace platform {

class Value;
using Data = std::vector<uint8_t>;
using Array = std::vector<Value>;
// Ordered by key, so a dictionary is always written and iterated the same way.
using Dictionary = BasicDictionary<Value>;

struct Null {
    bool operator==(const Null&) const = default;
};

// The one value type of the system: property lists, messages and preferences all carry it.
class Value {
public:
    enum class Type { Null, Bool, Int, UInt, Double, String, Data, Date, Uuid, Array, Dictionary, Fd };

    Value() = default;
    Value(Null) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(long i) : v_(int64_t(i)) {}
    Value(long long i) : v_(int64_t(i)) {}
    Value(unsigned i) : v_(int64_t(i)) {}
    Value(unsigned long i) : v_(uint64_t(i)) {}
    Value(unsigned long long i) : v_(uint64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(Uuid u) : v_(u) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}
    Value(FileDescriptor fd) : v_(std::move(fd)) {}

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isUInt() const { return type() == Type::UInt; }
    bool isInteger() const { return isInt() || isUInt(); }
    bool isNumber() const { return isInteger() || isDouble() || isBool(); }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isUuid() const { return type() == Type::Uuid; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isFd() const { return type() == Type::Fd; }

    // Typed access; each asserts the type in debug builds and answers a default otherwise.
    bool asBool() const;
    int64_t asInt() const;   // numbers convert (uint64 wraps, doubles truncate)
    uint64_t asUInt() const; // numbers convert (int64 wraps, doubles truncate)
    double asDouble() const;
    const std::string& asString() const;
    const Data& asData() const;
    Date asDate() const;
    Uuid asUuid() const;
    const Array& asArray() const;
    Array& asArray();
    const Dictionary& asDictionary() const;
    Dictionary& asDictionary();
    const FileDescriptor& asFd() const;

    // Dictionary look-up: null when this is no dictionary or has no such key.
    const Value* find(const std::string& key) const;
    // The held T itself, or null when this holds another type.
    template <class T> const T* getIf() const noexcept { return std::get_if<T>(&v_); }
    // Array or dictionary element count; 0 otherwise.
    size_t count() const;

    // Text for "%@": strings as they are, containers in the old-style nested form.
    std::string description() const;

    static const char* typeName(Type t);

    // Numbers compare by value across Int, UInt and Double; everything else by type and content.
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<Null, bool, int64_t, uint64_t, double, std::string, Data, Date, Uuid, Array,
                 Dictionary, FileDescriptor>
        v_;
};

// Typed look-up in a dictionary read from a file or a message: a value of another type counts
// as absent, as a missing key does.
//   bool, double, std::string, Data, Date, Uuid, Array, Dictionary: a pointer into d (double:
//     reals only; booleans are no numbers here);
//   int64_t, uint64_t: an integer of either sign, converted as asInt/asUInt do, by value;
//   Value: any value but null.
template <class T>
auto get(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    const Value* v = it == d.end() ? nullptr : &it->second;
    if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>) {
        if (!v || !v->isInteger())
            return std::optional<T>();
        return std::optional<T>(std::is_same_v<T, int64_t> ? T(v->asInt()) : T(v->asUInt()));
    } else if constexpr (std::is_same_v<T, Value>) {
        return v && !v->isNull() ? v : nullptr;
    } else {
        return v ? v->getIf<T>() : nullptr;
    }
}

// The value at key when it is a T, else fallback.
template <class T>
T getOr(const Dictionary& d, std::string_view key, T fallback) {
    auto v = get<T>(d, key);
    return v ? T(*v) : std::move(fallback);
}

} // namespace platform
