#pragma once

#include "platform/tube/Caller.h"
#include "platform/tube/Denial.h"
#include "platform/tube/Interface.h"
#include "platform/tube/Protocol.h"
#include "platform/tube/Row.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform::tube {

class Connection;
class ExportedObject;

// An exported object built from rows: the protocol's interface, the entitlement gate, the
// typed decoding and the queue hop. Build it where the collaborators exist (in main, or per
// connection when the handlers need the connection's own state) and export it on each
// accepted connection.
class Service {
public:
    using DenialHandler = std::function<void(const Caller&, const Denial&)>;

    Service(std::shared_ptr<const Interface> interface, std::vector<ServiceEntry> entries);

    // How a caller without the row's entitlement is answered. The default answers
    // Denial::notEntitledError (in the error slot, else as a failed call).
    Service& onDenied(DenialHandler handler);

    const std::shared_ptr<const Interface>& interface() const { return interface_; }
    std::shared_ptr<ExportedObject> exportedObject() const;
    // Sets the connection's exported interface and object.
    void exportOn(Connection& connection) const;

private:
    std::shared_ptr<const Interface> interface_;
    std::shared_ptr<const std::vector<ServiceEntry>> entries_;
    DenialHandler denied_;
};

// One row per endpoint of the protocol, each once:
//   const auto s = tube::service<KeybagProtocol>(tube::row<...>(...), ...);
template <class P, class... E> Service service(Row<E>... rows) {
    static_assert((P::endpoints::template contains<E> && ...),
                  "a row for an endpoint the protocol does not list");
    static_assert(sizeof...(E) == P::endpoints::size && Endpoints<E...>::selectorsDistinct(),
                  "every endpoint of the protocol needs exactly one row");
    return Service(interfaceOf<P>(), std::vector<ServiceEntry>{rows.entry()...});
}

} // namespace platform::tube
