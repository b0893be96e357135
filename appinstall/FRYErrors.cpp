#include "appinstall/FRYErrors.h"

#include "appinstall/FRYLog.h"

#include <cstring>

std::atomic<QLLogHandle*> gFRYLogHandle{nullptr};

namespace appinstall {

static std::shared_ptr<const platform::Error> copyOf(const platform::Error* error) {
    return error ? std::make_shared<const platform::Error>(*error) : nullptr;
}

platform::Error FRYCreateErrorV(const char* function, int32_t line, const std::string& domain,
                                int64_t code, const char* format,
                                std::span<const platform::log::FormatArg> args) {
    std::string description =
        format ? platform::log::formatV(format, args) : std::string(strerror(int(code)));
    platform::Dictionary info{{platform::kErrorDescriptionKey, description},
                              {FRYFunctionNameErrorKey, function ? function : ""},
                              {FRYSourceFileLineErrorKey, line}};
    return platform::Error(domain, code, std::move(info));
}

platform::Error FRYCreateAndLogErrorV(const char* function, int32_t line, const std::string& domain,
                                      int64_t code, const platform::Error* underlying,
                                      const platform::Dictionary* details, const char* format,
                                      std::span<const platform::log::FormatArg> args) {
    platform::Dictionary info = details ? *details : platform::Dictionary();
    if (format) {
        std::string description = platform::log::formatV(format, args);
        info[platform::kErrorDescriptionKey] = description;
        if (underlying)
            FRYLog(kFRYLogLevelError, function, "%d: %@ (%@)", line, description, *underlying);
        else
            FRYLog(kFRYLogLevelError, function, "%d: %@", line, description);
    }
    info[FRYFunctionNameErrorKey] = function ? function : "";
    info[FRYSourceFileLineErrorKey] = line;
    return platform::Error(domain, code, std::move(info), copyOf(underlying));
}

} // namespace appinstall
