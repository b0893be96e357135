#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::tube {

// What one argument (or reply value) of an exported-interface method may be. Integer takes
// signed and unsigned numbers, Double any number; Error is an error as errorToValue() writes
// it, or null. Any takes every value.
enum class ArgType : uint8_t {
    Any,
    Bool,
    Integer,
    Double,
    String,
    Data,
    Date,
    Uuid,
    Array,
    Dictionary,
    Fd,
    Error,
};

struct Param {
    constexpr Param(ArgType t, bool n = false) : type(t), nullable(n) {}
    ArgType type;
    bool nullable; // null is accepted as well
};

// The same type, or null.
constexpr Param nullable(ArgType t) {
    return Param(t, true);
}

// One method of a protocol, keyed by its full selector. The selector has one keyword per
// argument, plus one for the reply callback when there is one.
struct Method {
    std::string selector;
    std::vector<Param> arguments;
    bool hasReply = false;
    std::vector<Param> reply;

    static Method oneWay(std::string selector, std::vector<Param> arguments);
    static Method withReply(std::string selector, std::vector<Param> arguments,
                            std::vector<Param> reply);
};

// A protocol: a named table of methods, built once and shared by both ends.
class Interface {
public:
    // A table whose selectors do not match their argument counts, or repeat, is a
    // programming error: it aborts with a message, so the mistake shows in the first test.
    static std::shared_ptr<const Interface> withProtocol(std::string name,
                                                         std::vector<Method> methods);

    const std::string& name() const { return name_; }
    const Method* find(const std::string& selector) const;
    const std::vector<Method>& methods() const { return methods_; }

    static Status checkArguments(const Method& method, const Array& arguments);
    static Status checkReply(const Method& method, const Array& reply);
    static bool matches(const Param& param, const Value& value);

private:
    Interface(std::string name, std::vector<Method> methods);

    std::string name_;
    std::vector<Method> methods_;
    std::map<std::string, size_t> bySelector_;
};

} // namespace platform::tube
