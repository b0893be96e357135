#pragma once

#include "appinstall/FRYWristelApplicationManagerProtocol.h"
#include "platform/foundation/Error.h"
#include "platform/tube/OnceReply.h"
#include "platform/tube/Service.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::daemon {
class Daemon;
}
namespace platform::tube {
class Connection;
}

namespace appinstall {

class FRYWristelSyncConnection;

// The object served on one connection of the application-manager service. Every request is
// checked against the caller's "allowedSPI" entitlement, then handed to the sync connection.
class FRYWristelApplicationManagerClient : public std::enable_shared_from_this<FRYWristelApplicationManagerClient> {
public:
    using ErrorReply = tube::OnceReply<tube::MaybeError>;
    using ListReply = tube::OnceReply<std::optional<platform::Value>, tube::MaybeError>;
    using DataReply = tube::OnceReply<std::optional<platform::Data>, tube::MaybeError>;
    // The sync connection the requests go to; null when there is none.
    using SyncConnectionSource = std::function<std::shared_ptr<FRYWristelSyncConnection>()>;

    FRYWristelApplicationManagerClient(std::weak_ptr<platform::tube::Connection> tubeConnection,
                                       SyncConnectionSource syncConnection);

    // Serves the service from the daemon, once per process.
    static void configureService(platform::daemon::Daemon& daemon);

    void removeApplicationUserData(ErrorReply completion);
    void installWatchAppWithBundleID(const std::string& bundleID, ErrorReply completion);
    void compatibleWatchApplicationsOnCompanionWithCompletion(ListReply completion);
    void iconForApplicationWithBundleID(const std::string& bundleID, uint32_t variant, DataReply completion);

    // None when the caller's entitlement lists the request.
    std::optional<platform::Error> _hasEntitlement(const char* entitlement, const char* spi,
                                                   const char* requestType) const;
    std::string clientName() const;
    // The protocol's rows, bound to this object.
    platform::tube::Service service();

private:
    // The allowed request's sync connection, or the error the completion gets.
    std::shared_ptr<FRYWristelSyncConnection> allowed(const char* spi, const char* requestType,
                                                      std::optional<platform::Error>* error) const;

    const std::weak_ptr<platform::tube::Connection> tubeConnection_;
    const SyncConnectionSource syncConnection_;
};

} // namespace appinstall
