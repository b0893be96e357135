#include "containers/service/QRVCallerGate.h"

#include "containers/front/QRVClientConnection.h"
#include "platform/tube/Connection.h"

namespace crated {

std::shared_ptr<QRVClientConnection>
QRVCallerGate::clientFor(const platform::tube::Connection& connection, const QRVCommandRow& row) {
    std::lock_guard guard(lock_);
    auto peer = connection.peer();
    if (!caller_ || !peer || peer != peer_) {
        caller_ = QRVCallerIdentity::ofConnection(connection);
        peer_ = std::move(peer);
        mark_ = {};
    }
    return checkEntitlementsAndInitClientObject(*caller_, row, &mark_);
}

} // namespace crated
