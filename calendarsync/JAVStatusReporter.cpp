/*
 * Publishes a local service whose single method replies true while the stored fault count is not
 * zero. The factory starts the listener, each accepted connection gets its own exported object,
 * and the count is read afresh from the environment's store at each call.
 */
#include "calendarsync/JAVStatusReporter.h"

#include "calendarsync/JAVDaemonLog.h"
#include "calendarsync/JAVStartListener.h"
#include "calendarsync/JAVEnvironment.h"
#include "calendarsync/JAVTinyStore.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ExportedObject.h"

using platform::Array;
using platform::tube::ArgType;
using platform::tube::ExportedObject;
using platform::tube::Method;
using platform::tube::ReplyCallback;

std::shared_ptr<const platform::tube::Interface> JAVStatusReporter::statusReporterProtocol() {
    static const auto interface = platform::tube::Interface::withProtocol(
        "JAVStatusReporterProtocol", {Method::withReply("isSyncingReply:", {}, {ArgType::Bool})});
    return interface;
}

std::shared_ptr<JAVStatusReporter>
JAVStatusReporter::initWithEnvironment(const std::shared_ptr<JAVEnvironment>& environment) {
    std::shared_ptr<JAVStatusReporter> self(new JAVStatusReporter());
    self->environment_ = environment;
    // The environment is set first, since a connection may arrive as soon as the listener runs.
    self->listener_ = JAVStartListener(kService, self);
    return self;
}

JAVStatusReporter::~JAVStatusReporter() {
    if (listener_)
        listener_->cancel();
}

bool JAVStatusReporter::shouldAcceptNewConnection(
    platform::tube::Listener&, const std::shared_ptr<platform::tube::Connection>& connection) {
    // The handler holds the environment weakly, so an open connection does not keep it alive. Once
    // it is gone the answer is false, as for a count of 0, while a count of 3 gives true.
    std::weak_ptr<JAVEnvironment> weak = environment_;
    std::map<std::string, ExportedObject::Handler> handlers;
    handlers["isSyncingReply:"] = [weak](const Array&, ReplyCallback reply) {
        auto environment = weak.lock();
        int32_t faults = environment ? environment->tinyStore()->getIntegerValueForKey("FaultCount", 0) : 0;
        reply(Array{platform::Value(faults != 0)});
    };
    connection->setExportedInterface(statusReporterProtocol());
    connection->setExportedObject(std::make_shared<ExportedObject>(std::move(handlers)));
    connection->resume();
    return true;
}
