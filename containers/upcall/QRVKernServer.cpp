#include "containers/upcall/QRVKernServer.h"

#include "containers/front/QRVLog.h"
#include "containers/upcall/QRVUpcallServer.h"

namespace crated {

bool QRVKernServerStart() {
    std::string why;
    QRVUpcallStartStep failed = QRVUpcallStartStep::CheckIn;
    if (QRVUpcallServer::start(&why, &failed))
        return true;
    if (failed == QRVUpcallStartStep::CheckIn)
        QRVLog(kQRVLogLevelError, __func__, "bootstrap_check_in: %s", why);
    else
        QRVLog(kQRVLogLevelError, __func__, "dispatch_source_create failed");
    return false;
}

} // namespace crated
