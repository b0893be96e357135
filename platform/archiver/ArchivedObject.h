#pragma once

#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/archiver/JXSecureCoding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform::archiver {

// What a keyed archive holds at a key: a property-list value, an error, an object of a coded
// class, or an array or dictionary of these. Arrays and dictionaries of plain values can be
// given as a Value; they are kept element by element.
class ArchivedObject {
public:
    enum class Kind { Null, Number, String, Date, Data, Array, Dictionary, Error, Coded, Other };
    using Items = std::vector<ArchivedObject>;
    using Entries = std::map<std::string, ArchivedObject>;

    ArchivedObject() = default;
    ArchivedObject(const Value& value); // UUIDs become their string form
    ArchivedObject(Error error);
    ArchivedObject(std::shared_ptr<const Error> error); // null: the null object
    // A coded object; null: the null object. The archiver only reads it, and decoding hands
    // out objects the caller may change, so constness is not kept.
    template <class T>
        requires std::derived_from<T, JXSecureCoding>
    ArchivedObject(std::shared_ptr<T> object) {
        if (object)
            v_ = std::shared_ptr<JXSecureCoding>(
                std::const_pointer_cast<std::remove_const_t<T>>(std::move(object)));
    }
    ArchivedObject(Items items);
    ArchivedObject(Entries entries);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }

    // The leaf value of a null, number, string, date or data; null for anything else.
    const Value& value() const;
    const Items& items() const;     // empty unless an array
    const Entries& entries() const; // empty unless a dictionary
    const ArchivedObject* find(const std::string& key) const; // in a dictionary
    std::shared_ptr<const Error> error() const;
    const std::shared_ptr<JXSecureCoding>& object() const;
    template <class T> std::shared_ptr<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object());
    }

    // The whole tree as a Value, when it holds no error or coded object.
    std::optional<Value> toValue() const;

private:
    std::variant<Value, std::shared_ptr<const Error>, std::shared_ptr<JXSecureCoding>, Items,
                 Entries>
        v_;
};

} // namespace platform::archiver
