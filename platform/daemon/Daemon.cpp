#include "platform/daemon/Daemon.h"

#include "platform/daemon/ActivityPublisher.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/log/Logger.h"
#include "platform/log/RotatingLog.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ExportedObject.h"
#include "platform/tube/Listener.h"
#include "platform/tube/ProcessActivity.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/SocketActivation.h"
#include "platform/tube/Transaction.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::daemon {

static const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.daemon", "startup");
    return *l;
}

// Decides on each connection of one listener with the daemon's set-up.
class Daemon::Delegate : public tube::ListenerDelegate {
public:
    explicit Delegate(Accept accept) : accept_(std::move(accept)) {}

    bool shouldAcceptNewConnection(tube::Listener&,
                                   const std::shared_ptr<tube::Connection>& connection) override {
        if (!accept_(connection))
            return false;
        connection->resume();
        return true;
    }

private:
    Accept accept_;
};

Daemon::Daemon(std::string name) : name_(std::move(name)) {}

QLLogHandle* Daemon::openLog(const DiskLog& log) {
    QLLogHandle* handle = QLLogOpen(log.name.c_str(), log.level);
    if (!handle)
        return nullptr;
    if (!QLLogEnableDiskLogging(handle, log.path, log.fileCount, log.sizeLimit)) {
        QLLogClose(handle);
        return nullptr;
    }
    log_ = handle;
    diskLogPath_ = log.path;
    return handle;
}

void Daemon::onStartupFailure(FailureReport report, int exitCode) {
    report_ = std::move(report);
    failureExit_ = exitCode;
}

void Daemon::fail(const std::string& what, const Error& why) const {
    // The cause always reaches the unified log (and so the terminal); a daemon's own words
    // for it go where that daemon logs.
    logger().error("%{public}s: %{public}s: %{public}@", name_, what, why);
    if (report_)
        report_(what, why);
    else if (log_)
        QLLogWrite(log_, 3, "main", "%s: %s", what, why.localizedDescription());
    std::fflush(nullptr);
    // Other threads run already: leave without running destructors under them.
    std::_Exit(failureExit_);
}

void Daemon::claim(const std::vector<std::string>& serviceNames) {
    const auto handedOver = tube::SocketActivation::shared().availableNames();
    for (const auto& name : serviceNames) {
        if (std::find(handedOver.begin(), handedOver.end(), name) != handedOver.end())
            continue;
        if (auto valid = tube::ServiceSocket::validateName(name); !valid)
            fail("cannot serve " + name, valid.error());
        auto bound = tube::ServiceSocket::listen(name);
        if (!bound)
            fail("cannot serve " + name, bound.error());
        tube::SocketActivation::shared().offer(name, std::move(*bound));
    }
}

void Daemon::serve(const std::string& serviceName, const tube::Service& service,
                   std::shared_ptr<dispatch::Queue> queue) {
    // One exported object serves every connection: the rows hold no per-connection state.
    serve(
        serviceName,
        [interface = service.interface(),
         object = service.exportedObject()](const std::shared_ptr<tube::Connection>& connection) {
            connection->setExportedInterface(interface);
            connection->setExportedObject(object);
            return true;
        },
        std::move(queue));
}

void Daemon::serve(const std::string& serviceName, Accept accept,
                   std::shared_ptr<dispatch::Queue> queue) {
    auto listener = tube::Listener::create(serviceName, std::move(queue));
    if (!listener.ok())
        fail("cannot serve " + serviceName, listener.error());
    auto delegate = std::make_shared<Delegate>(std::move(accept));
    (*listener)->setDelegate(delegate);
    (*listener)->resume();
    listeners_.push_back(*listener);
    delegates_.push_back(std::move(delegate));
}

void Daemon::serveMessages(const std::string& serviceName, MessageHandler handler,
                           std::shared_ptr<dispatch::Queue> queue) {
    serve(
        serviceName,
        [handler = std::move(handler)](const std::shared_ptr<tube::Connection>& connection) {
            // The handler lives with the connection: hold it weakly there.
            std::weak_ptr<tube::Connection> weak = connection;
            connection->setEventHandler([weak, handler](const tube::Event& event) {
                if (auto strong = weak.lock())
                    handler(strong, event);
            });
            return true;
        },
        std::move(queue));
}

// How often a shutdown looks for the last request in flight, in real time.
static constexpr auto kRequestsDrainedPoll = std::chrono::milliseconds(20);

void Daemon::exitWhenClean() {
    static std::once_flag asked;
    std::call_once(asked, [] {
        // Held until no request is left; then the transactions alone decide.
        auto requests = tube::Transaction::begin("requests in flight");
        tube::exitWhenClean();
        // Kept for the life of the process.
        auto* timer = new std::shared_ptr<dispatch::TimerSource>(dispatch::TimerSource::create(
            dispatch::Queue::serial("com.velbin.daemon.exit-when-clean")));
        (*timer)->setEventHandler([requests] {
            if (tube::ProcessActivity::shared().count(tube::ProcessActivity::Kind::Request) == 0)
                requests->end();
        });
        const auto every = std::chrono::duration_cast<Clock::Duration>(
            std::chrono::duration<double>(kRequestsDrainedPoll) / Clock::scale());
        (*timer)->setTimer(Clock::Duration::zero(), every);
        (*timer)->resume();
    });
}

int Daemon::run() {
    ActivityPublisher::start(name_, diskLogPath_);
    // A daemon may start a listener later (agendamirrord's once its sync controller is made):
    // a note, not an error; a name served or claimed by mistake still shows.
    for (const std::string& left : tube::SocketActivation::shared().availableNames())
        logger().notice("%{public}s: the socket for %{public}s is not served yet", name_, left);
    dispatch::runMain();
}

} // namespace platform::daemon
