/*
 * Builds the installer's errors from a formatted message, the function name, the line and an
 * optional underlying error. The logging variant builds its error through _CreateErrorV first and
 * then logs the description found in it, so the log and the returned error carry the same text.
 */
#include "installhelper/utilities/ZEErrors.h"

#include "installhelper/utilities/ZELog.h"

namespace installhelper {

platform::Dictionary ZELegacyDetails(const char* legacyErrorString) {
    return {{kZELegacyErrorStringKey, legacyErrorString}};
}

platform::Error _CreateErrorV(const char* function, int32_t line, const std::string& domain,
                              int64_t code, const platform::Error* underlying,
                              const platform::Dictionary* details, const char* format,
                              std::span<const platform::log::FormatArg> args) {
    // A copy, so the caller's details stay unchanged. Keys set below replace those in details;
    // with a null format, a description from details is kept.
    platform::Dictionary info = details ? *details : platform::Dictionary();
    if (format)
        info[platform::kErrorDescriptionKey] = platform::log::formatV(format, args);
    info[ZEFunctionNameErrorKey] = function ? function : "";
    info[ZESourceFileLineErrorKey] = line;
    // The underlying error is copied into shared ownership, so the new error can outlive the
    // caller's local one.
    auto inner = underlying ? std::make_shared<const platform::Error>(*underlying) : nullptr;
    return platform::Error(domain, code, std::move(info), std::move(inner));
}

// The pointer leads into the error's user info and is valid only while that error lives. It is
// null when neither format nor details gave a description.
static const platform::Value* descriptionOf(const platform::Error& error) {
    auto it = error.userInfo().find(platform::kErrorDescriptionKey);
    return it == error.userInfo().end() ? nullptr : &it->second;
}

platform::Error _CreateAndLogErrorV(const char* function, int32_t line, const std::string& domain,
                                    int64_t code, const platform::Error* underlying,
                                    const platform::Dictionary* details, const char* format,
                                    std::span<const platform::log::FormatArg> args) {
    platform::Error error =
        _CreateErrorV(function, line, domain, code, underlying, details, format, args);
    const platform::Value* description = descriptionOf(error);
    if (underlying) {
        ZELog(kZELogLevelError, function, "%d: %@ (%@:%ld %@)", line, description,
              underlying->domain(), long(underlying->code()), underlying->localizedDescription());
    } else {
        ZELog(kZELogLevelError, function, "%d: %@", line, description);
    }
    return error;
}

} // namespace installhelper
