/*
 * Turns a list of untyped entries into an exported object whose handlers check the caller's
 * entitlement before serving. A call goes from the connection to the lambda built in
 * exportedObject, then either to the denial handler or to the entry's serve function. The entries
 * are immutable and shared with every object built from them.
 */
#include "platform/tube/Service.h"

#include "platform/log/Logger.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ExportedObject.h"

#include <map>

namespace platform::tube {

static const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "service");
    return *l;
}

static void defaultDenial(const Caller&, const Denial& denial) {
    denial.answer(Denial::notEntitledError(denial.selector()));
}

Service::Service(std::shared_ptr<const Interface> interface, std::vector<ServiceEntry> entries)
    : interface_(std::move(interface)),
      entries_(std::make_shared<const std::vector<ServiceEntry>>(std::move(entries))),
      denied_(defaultDenial) {}

Service& Service::onDenied(DenialHandler handler) {
    // An empty handler restores the default, so denied_ can always be called.
    denied_ = handler ? std::move(handler) : DenialHandler(defaultDenial);
    return *this;
}

std::shared_ptr<ExportedObject> Service::exportedObject() const {
    std::map<std::string, ExportedObject::Handler> handlers;
    for (const ServiceEntry& entry : *entries_) {
        // Holding `entries` keeps the `entry` reference valid after the Service is gone. `denied`
        // is a copy, so a later onDenied affects only objects built afterwards.
        handlers[entry.selector] = [entries = entries_, &entry,
                                    denied = denied_](const Array& arguments, ReplyCallback reply) {
            // Read here, before serve may hop to another queue, because it depends on the current
            // connection.
            Caller caller = Caller::of(Connection::current());
            if (!caller.isEntitled(entry.entitlement)) {
                logger().error("%{public}s refused: pid %d lacks %{public}s", entry.selector,
                               caller.pid, entry.entitlement);
                denied(caller, Denial(entry.selector, entry.entitlement, std::move(reply),
                                      entry.withError));
                return;
            }
            entry.serve(std::move(caller), arguments, std::move(reply));
        };
    }
    return std::make_shared<ExportedObject>(std::move(handlers));
}

void Service::exportOn(Connection& connection) const {
    connection.setExportedInterface(interface_);
    connection.setExportedObject(exportedObject());
}

} // namespace platform::tube
