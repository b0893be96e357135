/*
 * Builds the method table that both ends of a protocol share and checks argument and reply values
 * against it. The constructor validates and indexes each selector, aborting the process on a bad
 * table. A caller looks a method up with find(), then passes it to checkArguments() or
 * checkReply(); both go through checkValues() and matches(), and a mismatch there comes back as an
 * InvalidArgument error rather than an abort.
 */
#include "platform/tube/Interface.h"

#include "platform/tube/ErrorCoding.h"
#include "platform/tube/TubeError.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform::tube {

Method Method::oneWay(std::string selector, std::vector<Param> arguments) {
    return Method{std::move(selector), std::move(arguments), false, {}};
}

Method Method::withReply(std::string selector, std::vector<Param> arguments,
                         std::vector<Param> reply) {
    return Method{std::move(selector), std::move(arguments), true, std::move(reply)};
}

[[noreturn]] static void badTable(const std::string& protocol, const std::string& why) {
    std::fprintf(stderr, "tube: interface %s: %s\n", protocol.c_str(), why.c_str());
    std::abort();
}

Interface::Interface(std::string name, std::vector<Method> methods)
    : name_(std::move(name)), methods_(std::move(methods)) {
    for (size_t i = 0; i < methods_.size(); ++i) {
        const Method& m = methods_[i];
        // Each keyword ends in a colon, so two arguments and a reply need three, as in
        // "add:to:reply:", while a one-way "ping" without arguments has none.
        size_t keywords = size_t(std::count(m.selector.begin(), m.selector.end(), ':'));
        if (keywords != m.arguments.size() + (m.hasReply ? 1 : 0))
            badTable(name_, "selector " + m.selector + " does not match its arguments");
        // Maps the selector to its index in methods_; emplace keeps the first entry and reports
        // false on a repeat.
        if (!bySelector_.emplace(m.selector, i).second)
            badTable(name_, "selector " + m.selector + " appears twice");
    }
}

std::shared_ptr<const Interface> Interface::withProtocol(std::string name,
                                                         std::vector<Method> methods) {
    return std::shared_ptr<const Interface>(new Interface(std::move(name), std::move(methods)));
}

const Method* Interface::find(const std::string& selector) const {
    auto it = bySelector_.find(selector);
    // The pointer goes into methods_, so it is good only while this Interface lives; null means
    // the protocol has no such selector.
    return it == bySelector_.end() ? nullptr : &methods_[it->second];
}

bool Interface::matches(const Param& param, const Value& v) {
    // Null is settled before the switch, so the cases below see only non-null values. Any and
    // Error take null even when the param is not marked nullable.
    if (v.isNull())
        return param.nullable || param.type == ArgType::Any || param.type == ArgType::Error;
    switch (param.type) {
    case ArgType::Any:
        return true;
    case ArgType::Bool:
        return v.isBool();
    case ArgType::Integer:
        return v.isInteger();
    case ArgType::Double:
        return v.isInteger() || v.isDouble();
    case ArgType::String:
        return v.isString();
    case ArgType::Data:
        return v.isData();
    case ArgType::Date:
        return v.isDate();
    case ArgType::Uuid:
        return v.isUuid();
    case ArgType::Array:
        return v.isArray();
    case ArgType::Dictionary:
        return v.isDictionary();
    case ArgType::Fd:
        return v.isFd();
    case ArgType::Error:
        return errorFromValue(v).has_value();
    }
    return false;
}

static Status checkValues(const std::string& selector, const char* what,
                          const std::vector<Param>& params, const Array& values) {
    // The counts must agree before the loop, which indexes values by position in params.
    if (values.size() != params.size())
        return tubeError(TubeErrorCode::InvalidArgument,
                         selector + ": " + std::to_string(values.size()) + " " + what +
                             ", expected " + std::to_string(params.size()));
    for (size_t i = 0; i < params.size(); ++i)
        if (!Interface::matches(params[i], values[i]))
            return tubeError(TubeErrorCode::InvalidArgument,
                             selector + ": " + what + " " + std::to_string(i) + " is " +
                                 Value::typeName(values[i].type()) + ", not of the declared type");
    return {};
}

Status Interface::checkArguments(const Method& method, const Array& arguments) {
    return checkValues(method.selector, "arguments", method.arguments, arguments);
}

Status Interface::checkReply(const Method& method, const Array& reply) {
    return checkValues(method.selector, "reply values", method.reply, reply);
}

} // namespace platform::tube
