// The socket over a device connection, apart so that the frame reader links without the
// phone link's client.
#include "appinstall/FRYSocket.h"

namespace appinstall {

std::shared_ptr<FRYSocket>
FRYSocket::initWithHOPDeviceConnection(std::shared_ptr<platform::hop::HOPSocket> connection,
                                       platform::hop::HOPMessageContext boostingMessageContext,
                                       EventHandler readEventHandler) {
    int fd = connection ? connection->socket() : -1;
    std::function<void()> closeConnection;
    if (connection)
        closeConnection = [connection] { connection->close(); };
    return make(fd, connection, std::move(boostingMessageContext), std::move(readEventHandler),
                std::move(closeConnection));
}

} // namespace appinstall
