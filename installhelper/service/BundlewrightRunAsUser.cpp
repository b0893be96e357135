#include "installhelper/service/Bundlewright.h"
#include "installhelper/service/ZEHExceptionGuard.h"
#include "installhelper/service/ZEHThreadFunctionParams.h"
#include "installhelper/utilities/ZEErrors.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/JXException.h"
#include "platform/users/ThreadCredentials.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>

namespace installhelper {

static void* const kThreadFailed = reinterpret_cast<void*>(1);

// The work raising on this thread is outside any request's guard: it becomes the work's
// error, so the process lives and the request answers.
static void runBlock(ZEHThreadFunctionParams& params) {
    try {
        params.block();
    } catch (const platform::JXException& exception) {
        params.workError = ZEHExceptionError("thread_function", __LINE__, exception);
    }
}

void* thread_function(void* argument) {
    auto& params = *static_cast<ZEHThreadFunctionParams*>(argument);
    if (platform::users::pthread_setugid_np(params.uid, params.uid) != 0) {
        ZELog(kZELogLevelError, "thread_function", "pthread_setugid_np failed (%s)",
              std::strerror(errno));
        return kThreadFailed;
    }
    runBlock(params);
    return nullptr;
}

std::optional<platform::Error> Bundlewright::_asUser(uint32_t uid,
                                                     std::function<void()> block) const {
    static constexpr const char* kFn = "-[Bundlewright _asUser:runSyncBlock:]";
    ZEHThreadFunctionParams params{std::move(block), uid, std::nullopt};
    pthread_t thread;
    if (int error = ::pthread_create(&thread, nullptr, thread_function, &params)) {
        return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorRunAsUserFailed,
                                  nullptr, nullptr, "pthread_create for user: %u failed: %s", uid,
                                  std::strerror(error));
    }
    void* exitValue = nullptr;
    if (int error = ::pthread_join(thread, &exitValue)) {
        return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorRunAsUserFailed,
                                  nullptr, nullptr, "pthread_join for user: %u failed: %s", uid,
                                  std::strerror(error));
    }
    if (exitValue) {
        return _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorRunAsUserFailed,
                                  nullptr, nullptr, "Running block as user: %u failed", uid);
    }
    return params.workError;
}

} // namespace installhelper
