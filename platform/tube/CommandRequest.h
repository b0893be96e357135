#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/ValueCoding.h"

#include <optional>
#include <string>

namespace platform::tube {

// A dictionary request read through typed accessors: get<T>(key) is none for a missing key
// or a value of another type. Integers take either sign on the wire, but a value the type
// cannot hold (a negative number for uint64_t) reads as none. Descriptors are read only by
// get<FileDescriptor>; get<Value> answers null for one.
class CommandRequest {
public:
    explicit CommandRequest(const Dictionary& body) : body_(body) {}

    const Dictionary& body() const { return body_; }
    bool has(const std::string& key) const { return find(key) != nullptr; }

    template <class T> std::optional<T> get(const std::string& key) const {
        const Value* v = find(key);
        if (!v)
            return std::nullopt;
        if constexpr (std::is_same_v<T, Value>)
            return v->isFd() ? Value() : *v;
        else
            return ValueCoding<T>::read(*v);
    }

private:
    const Value* find(const std::string& key) const;

    const Dictionary& body_;
};

} // namespace platform::tube
