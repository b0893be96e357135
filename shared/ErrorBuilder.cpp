#include "shared/ErrorBuilder.h"

namespace shared {

platform::Error buildErrorV(ErrorRequest request, std::string_view format,
                            std::span<const platform::log::FormatArg> args) {
    platform::Dictionary info = std::move(request.userInfo);
    if (!format.empty())
        info[platform::kErrorDescriptionKey] = platform::log::formatV(format, args);
    if (request.recordSite && request.site.function) {
        info[kErrorFunctionNameKey] = request.site.function;
        info[kErrorSourceFileLineKey] = int32_t(request.site.line);
    }
    platform::Error error(std::move(request.domain), request.code, std::move(info),
                          std::move(request.underlying));
    if (request.logger && *request.logger)
        (*request.logger)(request.site.function ? request.site.function : "", error.description());
    return error;
}

} // namespace shared
