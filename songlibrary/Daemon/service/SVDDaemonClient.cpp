/*
 * Supplies the one client that stands for the daemon, with the id of the running process in place
 * of a connection's.
 */
#include "songlibrary/Daemon/service/SVDDaemonClient.h"

#include <unistd.h>

namespace songvaultd {

std::shared_ptr<SVDClient> SVDDaemonClient::sharedDaemonClient() {
    // The pointer is deliberately not freed, so the client outlasts static destructors at exit.
    static auto* shared = new std::shared_ptr<SVDClient>(new SVDDaemonClient());
    return *shared;
}

pid_t SVDDaemonClient::processID() const {
    return ::getpid();
}

} // namespace songvaultd
