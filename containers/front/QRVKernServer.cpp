#include "containers/front/QRVKernServer.h"

namespace crated {

bool QRVKernServerStart() {
    // TODO: check in "com.velbin.crated.upcall" and serve it with the upcall demux; until
    // then there is no port to fail on.
    return true;
}

} // namespace crated
