#include "containers/upcall/QRVKernServer.h"

#include "containers/front/QRVLog.h"
#include "containers/upcall/QRVUpcallServer.h"

namespace crated {

bool QRVKernServerStart() {
    std::string why;
    if (QRVUpcallServer::start(&why))
        return true;
    QRVLog(kQRVLogLevelError, __PRETTY_FUNCTION__, "Failed to check in %s: %s", kQRVUpcallPortName,
           why);
    return false;
}

} // namespace crated
