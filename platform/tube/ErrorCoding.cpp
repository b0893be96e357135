#include "platform/tube/ErrorCoding.h"

#include <memory>

namespace platform::tube {

Value errorToValue(const Error& error) {
    Dictionary d{
        {"domain", error.domain()}, {"code", error.code()}, {"userInfo", error.userInfo()}};
    if (error.underlyingError())
        d["underlying"] = errorToValue(*error.underlyingError());
    return d;
}

std::optional<Error> errorFromValue(const Value& value) {
    if (!value.isDictionary())
        return std::nullopt;
    const Value* domain = value.find("domain");
    const Value* code = value.find("code");
    const Value* userInfo = value.find("userInfo");
    if (!domain || !domain->isString() || !code || !code->isInteger())
        return std::nullopt;
    if (userInfo && !userInfo->isDictionary())
        return std::nullopt;
    std::shared_ptr<const Error> underlying;
    if (const Value* u = value.find("underlying")) {
        auto e = errorFromValue(*u);
        if (!e)
            return std::nullopt;
        underlying = std::make_shared<const Error>(std::move(*e));
    }
    return Error(domain->asString(), code->asInt(),
                 userInfo ? userInfo->asDictionary() : Dictionary(), std::move(underlying));
}

} // namespace platform::tube
