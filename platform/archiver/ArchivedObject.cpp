/*
 * Holds one node of an archive tree in a variant: a plain leaf, an error, a coded object, an array
 * or a dictionary. Building from a Value converts containers element by element, and toValue goes
 * the other way when the tree has only plain values. The accessors do not fail on a node of
 * another kind but return an empty or null result, so callers choose by kind first.
 */
#include "platform/archiver/ArchivedObject.h"

namespace platform::archiver {

// Recurses through containers: an array of 1 and a dictionary with a UUID becomes Items of a leaf
// 1 and Entries with a string. The Value alternative therefore never holds an array, a dictionary
// or a UUID.
ArchivedObject::ArchivedObject(const Value& value) {
    switch (value.type()) {
    case Value::Type::Uuid: v_ = Value(value.asUuid().string()); return;
    case Value::Type::Array: {
        Items items;
        items.reserve(value.count());
        for (const auto& item : value.asArray())
            items.emplace_back(item);
        v_ = std::move(items);
        return;
    }
    case Value::Type::Dictionary: {
        Entries entries;
        for (const auto& [key, item] : value.asDictionary())
            entries.emplace(key, ArchivedObject(item));
        v_ = std::move(entries);
        return;
    }
    default: v_ = value; return;
    }
}

ArchivedObject::ArchivedObject(Error error) : v_(std::make_shared<const Error>(std::move(error))) {}

ArchivedObject::ArchivedObject(std::shared_ptr<const Error> error) {
    // For a null pointer v_ keeps its default, a null Value, so kind gives Null and not Error with
    // nothing behind it.
    if (error)
        v_ = std::move(error);
}

ArchivedObject::ArchivedObject(Items items) : v_(std::move(items)) {}

ArchivedObject::ArchivedObject(Entries entries) : v_(std::move(entries)) {}

ArchivedObject::Kind ArchivedObject::kind() const {
    // The numbers follow the order of alternatives in v_'s declaration; a change there must be
    // made here too. Index 0, the Value, is sorted by its own type below.
    switch (v_.index()) {
    case 1: return Kind::Error;
    case 2: return Kind::Coded;
    case 3: return Kind::Array;
    case 4: return Kind::Dictionary;
    default: break;
    }
    const Value& leaf = std::get<0>(v_);
    if (leaf.isNull())
        return Kind::Null;
    if (leaf.isNumber())
        return Kind::Number;
    if (leaf.isString())
        return Kind::String;
    if (leaf.isDate())
        return Kind::Date;
    if (leaf.isData())
        return Kind::Data;
    return Kind::Other;
}

const Value& ArchivedObject::value() const {
    // Static, because the accessor returns a reference that must outlive the call; items, entries
    // and object do the same.
    static const Value kNull;
    const Value* leaf = std::get_if<Value>(&v_);
    return leaf ? *leaf : kNull;
}

const ArchivedObject::Items& ArchivedObject::items() const {
    static const Items kEmpty;
    const Items* items = std::get_if<Items>(&v_);
    return items ? *items : kEmpty;
}

const ArchivedObject::Entries& ArchivedObject::entries() const {
    static const Entries kEmpty;
    const Entries* entries = std::get_if<Entries>(&v_);
    return entries ? *entries : kEmpty;
}

// Null both when this is no dictionary and when the key is missing. The pointer leads into this
// object, so it lasts only as long as the entry does.
const ArchivedObject* ArchivedObject::find(const std::string& key) const {
    const Entries* entries = std::get_if<Entries>(&v_);
    if (!entries)
        return nullptr;
    auto it = entries->find(key);
    return it == entries->end() ? nullptr : &it->second;
}

std::shared_ptr<const Error> ArchivedObject::error() const {
    const auto* error = std::get_if<std::shared_ptr<const Error>>(&v_);
    return error ? *error : nullptr;
}

const std::shared_ptr<JXSecureCoding>& ArchivedObject::object() const {
    static const std::shared_ptr<JXSecureCoding> kNone;
    const auto* object = std::get_if<std::shared_ptr<JXSecureCoding>>(&v_);
    return object ? *object : kNone;
}

// One error or coded object anywhere spoils the whole result: for a dictionary whose "a" is an
// array of 1 and an error, the array gives nullopt and so does the dictionary. A UUID given at
// construction comes back as a string.
std::optional<Value> ArchivedObject::toValue() const {
    switch (kind()) {
    case Kind::Error:
    case Kind::Coded: return std::nullopt;
    case Kind::Array: {
        Array out;
        out.reserve(items().size());
        for (const auto& item : items()) {
            auto v = item.toValue();
            if (!v)
                return std::nullopt;
            out.push_back(std::move(*v));
        }
        return Value(std::move(out));
    }
    case Kind::Dictionary: {
        Dictionary out;
        for (const auto& [key, item] : entries()) {
            auto v = item.toValue();
            if (!v)
                return std::nullopt;
            out.emplace(key, std::move(*v));
        }
        return Value(std::move(out));
    }
    default: return value();
    }
}

} // namespace platform::archiver
