#include "installhelper/executables/ZEInstallerLog.h"

#include <cstring>

QLLogHandle* zeLogHandle() { return nullptr; }

platform::Error zeCreateErrorV(const char* function, int line, const std::string& domain,
                               int64_t code, const platform::Error* underlying,
                               const platform::Dictionary* details, const char* fmt,
                               std::span<const platform::log::FormatArg> args) {
    platform::Dictionary info = details ? *details : platform::Dictionary{};
    if (fmt)
        info[platform::kErrorDescriptionKey] = platform::log::formatV(fmt, args);
    info["FunctionName"] = std::string(function ? function : "");
    info["SourceFileLine"] = int64_t(int32_t(line));
    std::shared_ptr<const platform::Error> cause;
    if (underlying)
        cause = std::make_shared<platform::Error>(*underlying);
    return platform::Error(domain, code, std::move(info), std::move(cause));
}

platform::Error zeCreateAndLogErrorV(const char* function, int line, const std::string& domain,
                                     int64_t code, const platform::Error* underlying,
                                     const platform::Dictionary* details, const char* fmt,
                                     std::span<const platform::log::FormatArg> args) {
    platform::Error error =
        zeCreateErrorV(function, line, domain, code, underlying, details, fmt, args);
    std::string description = error.localizedDescription();
    if (underlying)
        zeLog(3, function, "%d: %@ (%@:%ld %@)", line, description, underlying->domain(),
              long(underlying->code()), underlying->localizedDescription());
    else
        zeLog(3, function, "%d: %@", line, description);
    return error;
}

platform::Error zePosixError(const char* function, int line, int errnum, const std::string& text) {
    platform::Dictionary none;
    return zeCreateError(function, line, platform::kPOSIXErrorDomain, errnum, nullptr, &none, "%s",
                         text);
}
