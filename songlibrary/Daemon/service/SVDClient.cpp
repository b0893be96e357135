/*
 * Ties a caller's connection to the process behind it, and answers who is calling and whether two
 * clients are the same process. The process id comes from the connection, and the name is derived
 * from that id on first use.
 */
#include "songlibrary/Daemon/service/SVDClient.h"

#include "platform/mediaservices/JTRProcess.h"
#include "platform/tube/Connection.h"
#include "songlibrary/Daemon/service/SVDDaemonClient.h"

#include <cstdio>

namespace songvaultd {

SVDClient::SVDClient(std::shared_ptr<platform::tube::Connection> connection)
    : connection_(std::move(connection)) {}

std::shared_ptr<SVDClient>
SVDClient::initWithConnection(std::shared_ptr<platform::tube::Connection> connection) {
    return std::shared_ptr<SVDClient>(new SVDClient(std::move(connection)));
}

std::shared_ptr<SVDClient> SVDClient::daemonClient() {
    return SVDDaemonClient::sharedDaemonClient();
}

std::string SVDClient::name() const {
    // Held through the lookup, so that simultaneous first callers do it once. A failed lookup is
    // stored as an empty name and not tried again.
    std::lock_guard<std::mutex> lock(nameMutex_);
    if (!name_)
        name_ = JTRProcessNameForPID(processID()).value_or("");
    return *name_;
}

pid_t SVDClient::processID() const {
    // 0 stands for no connection; isSameProcess() relies on that to tell an unknown process from a
    // real one.
    return connection_ ? connection_->processIdentifier() : 0;
}

std::string SVDClient::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("<") + className() + " " + address + " " + name() + ">";
}

bool SVDClient::isSameProcess(const SVDClient& other) const {
    // Two clients with id 0 match only if they are the same object. The daemon flag must agree as
    // well, so a connection from the daemon's own process isn't taken for the daemon client.
    return this == &other || (isDaemonClient() == other.isDaemonClient() && processID() != 0 &&
                              processID() == other.processID());
}

} // namespace songvaultd
