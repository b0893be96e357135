#include "containers/upcall/QRVUpcallServer.h"

#include "containers/upcall/QRVUpcallConnection.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/simkernel/UpcallPort.h"
#include "platform/tube/ProcessActivity.h"
#include "platform/tube/SocketActivation.h"

#include <sys/socket.h>
#include <unistd.h>

namespace crated {

namespace {

using platform::dispatch::ReadSource;

// The socket the service manager handed over for the path, else one bound here.
platform::Result<platform::FileDescriptor> portSocket(bool kernel) {
    auto handed = platform::tube::SocketActivation::shared().take(
        platform::simkernel::upcallActivationName(kQRVUpcallPortName, kernel), SOCK_SEQPACKET);
    if (handed)
        return std::move(*handed);
    return platform::simkernel::listenUpcallPort(kQRVUpcallPortName, kernel);
}

bool listenOn(bool kernel, std::string* why, QRVUpcallStartStep* failedStep) {
    auto listening = portSocket(kernel);
    if (!listening.ok()) {
        *why = listening.error().description();
        *failedStep = QRVUpcallStartStep::CheckIn;
        return false;
    }
    const int fd = listening->duplicate();
    auto source = ReadSource::create(fd, platform::dispatch::mainQueue());
    if (!source) {
        ::close(fd);
        *why = "cannot watch the upcall port";
        *failedStep = QRVUpcallStartStep::Source;
        return false;
    }
    // A connection waiting in the backlog holds the idle exit off.
    platform::tube::ProcessActivity::shared().addListeningSocket(fd);
    source->setEventHandler([fd, kernel] {
        // Taken before the connection leaves the backlog, so the idle exit sees it throughout.
        platform::tube::ProcessActivity::RequestToken busy;
        const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection >= 0)
            QRVUpcallConnection::serve(platform::FileDescriptor(connection), kernel);
    });
    source->setCancelHandler([fd] {
        platform::tube::ProcessActivity::shared().removeListeningSocket(fd);
        ::close(fd);
    });
    source->resume();
    return true;
}

} // namespace

bool QRVUpcallServer::start(std::string* why, QRVUpcallStartStep* failedStep) {
    return listenOn(true, why, failedStep) && listenOn(false, why, failedStep);
}

} // namespace crated
