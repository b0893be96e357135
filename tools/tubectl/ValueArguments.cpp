#include "tools/tubectl/ValueArguments.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"

#include <charconv>
#include <iostream>
#include <iterator>

namespace platform::tubectl {

static Error badValue(const std::string& what) {
    return Error::withDescription("TubectlErrorDomain", 1, what);
}

template <class T> static std::optional<T> parseNumber(const std::string& text) {
    T n{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return n;
}

static Result<Value> parseHex(const std::string& text) {
    if (text.size() % 2)
        return badValue("odd number of hex digits in \"" + text + "\"");
    auto bytes = platform::dataFromHex(text);
    if (!bytes)
        return badValue("not hexadecimal: \"" + text + "\"");
    return Value(std::move(*bytes));
}

static Value simpleValue(const std::string& text) {
    if (text == "true" || text == "false")
        return text == "true";
    if (auto n = parseNumber<int64_t>(text))
        return *n;
    return text;
}

Result<Value> parseTypedValue(const std::string& text, ValueForm form) {
    switch (form) {
    case ValueForm::Simple:
        return simpleValue(text);
    case ValueForm::String:
        return Value(text);
    case ValueForm::UInt:
        if (auto n = parseNumber<uint64_t>(text))
            return Value(uint64_t(*n));
        return badValue("not an unsigned integer: \"" + text + "\"");
    case ValueForm::DataHex:
        return parseHex(text);
    case ValueForm::Uuid:
        if (auto u = Uuid::parse(text))
            return Value(*u);
        return badValue("not a UUID: \"" + text + "\"");
    }
    return badValue("unknown value form");
}

Result<std::pair<std::string, Value>> parseKeyValue(const std::string& argument, ValueForm form) {
    size_t eq = argument.find('=');
    if (eq == std::string::npos || eq == 0)
        return badValue("expected key=value, got \"" + argument + "\"");
    auto value = parseTypedValue(argument.substr(eq + 1), form);
    if (!value.ok())
        return value.error();
    return std::make_pair(argument.substr(0, eq), std::move(*value));
}

static Result<std::string> argumentText(const std::string& argument) {
    if (argument == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    size_t start = argument.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && argument[start] == '<')
        return argument;
    return readFile(argument);
}

// Typed by hand, "<dict>...</dict>" is enough: the plist element is added when missing.
static std::string withPlistElement(std::string text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    bool bareXml = start != std::string::npos && text[start] == '<' &&
                   text.compare(start, 2, "<?") != 0 && text.find("<plist") == std::string::npos;
    return bareXml ? "<plist version=\"1.0\">" + text + "</plist>" : text;
}

Result<Value> readPropertyListArgument(const std::string& argument) {
    auto text = argumentText(argument);
    if (!text.ok())
        return text.error();
    *text = withPlistElement(std::move(*text));
    auto bytes = reinterpret_cast<const uint8_t*>(text->data());
    return readPropertyList({bytes, text->size()});
}

static Value displayable(const Value& v) {
    if (v.isNull())
        return "(null)";
    if (v.isFd())
        return "(file descriptor)";
    if (v.isArray()) {
        Array out;
        for (const auto& item : v.asArray())
            out.push_back(displayable(item));
        return out;
    }
    if (!v.isDictionary())
        return v;
    Dictionary out;
    for (const auto& [key, item] : v.asDictionary())
        if (!item.isNull())
            out[key] = displayable(item);
    return out;
}

Result<std::string> xmlForDisplay(const Value& value) {
    auto xml = writeXmlPropertyList(displayable(value));
    if (!xml.ok())
        return xml.error();
    return std::string(xml->begin(), xml->end());
}

} // namespace platform::tubectl
