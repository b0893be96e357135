#include "installhelper/service/ZEHExceptionGuard.h"

#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZEProcessHelpers.h"
#include "platform/foundation/JXException.h"

namespace installhelper {

platform::Error ZEHExceptionError(const char* function, int line, const std::exception& exception) {
    platform::Array symbols;
    if (const auto* raised = dynamic_cast<const platform::JXException*>(&exception)) {
        for (const std::string& frame : raised->callStackSymbols())
            symbols.emplace_back(frame);
    }
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, kZEErrorGeneric, nullptr,
                              nullptr, "Got exception: %@ : %@", std::string(exception.what()),
                              platform::Value(std::move(symbols)));
}

void ZEHRunGuarded(const char* function, bool internalBuild, const std::function<void()>& work,
                   const std::function<void(const platform::Error&)>& failed) {
    try {
        work();
    } catch (const platform::JXException& exception) {
        if (internalBuild)
            ZECrashOnException(exception);
        failed(ZEHExceptionError(function, __LINE__, exception));
    }
}

} // namespace installhelper
