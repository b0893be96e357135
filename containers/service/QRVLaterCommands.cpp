// Rows whose operations arrive later. Each answers 49 until its operation is built; fill the
// body in place (the row, its entitlement and flags are already in the table).
#include "containers/service/QRVCommandHandlers.h"
#include "containers/front/QRVError.h"
#include "containers/front/QRVLog.h"

namespace crated::handlers {

[[maybe_unused]] static void notServedYet(const char* handler, uint64_t* error) {
    QRVLog(kQRVLogLevelError, handler, "Command %s is not served by this build", handler);
    *error = kQRVErrorInvalidCommand;
}

#define QRV_LATER_COMMAND(name)                                                                    \
    QRV_COMMAND_HANDLER(name) {                                                                    \
        (void)request;                                                                             \
        (void)reply;                                                                               \
        (void)client;                                                                              \
        notServedYet(#name, error);                                                                \
    }


} // namespace crated::handlers
