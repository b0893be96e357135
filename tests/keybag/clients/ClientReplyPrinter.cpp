#include "tests/keybag/clients/ClientReplyPrinter.h"

#include "platform/foundation/PropertyList.h"
#include "platform/tube/ErrorCoding.h"

#include <cstdio>
#include <utility>

using namespace platform;

static Value printable(const Value& value) {
    if (value.isNull())
        return Value("(null)");
    if (value.isArray()) {
        Array out;
        for (const Value& element : value.asArray())
            out.push_back(printable(element));
        return Value(std::move(out));
    }
    if (value.isDictionary()) {
        Dictionary out;
        for (const auto& [key, element] : value.asDictionary())
            out.insert_or_assign(key, printable(element));
        return Value(std::move(out));
    }
    return value;
}

int printKeybagReply(const Array& reply) {
    int code = 0;
    Array values(reply.begin(), reply.end());
    if (!values.empty()) {
        if (auto error = tube::errorFromValue(values.back()))
            code = static_cast<int>(error->code());
        values.pop_back();
    }
    std::printf("error: %d\n", code);
    auto xml = writeXmlPropertyList(printable(Value(std::move(values))));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}
