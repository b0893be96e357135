#pragma once

#include "platform/foundation/Error.h"
#include "platform/tube/Connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace connectivity {

// The one connected private client (the complication manager or the test tool), asked which
// extensions are privileged. tqdQueue() only.
class TQDPrivateClient {
public:
    using PrivilegedHandler = std::function<void(bool privileged, const std::optional<platform::Error>& error)>;
    using ErrorHandler = std::function<void(const std::optional<platform::Error>& error)>;
    // An injected payload: sub-service, type, client data, resource, its sandbox token, and the
    // client's process; answered with an error or none.
    using FakePayloadHandler =
        std::function<void(const std::string& subService, const std::string& type,
                            const std::optional<platform::Data>& clientData, const std::optional<std::string>& resource,
                            const std::optional<std::string>& token, pid_t pid, ErrorHandler completion)>;

    explicit TQDPrivateClient(std::shared_ptr<platform::tube::Connection> connection);
    ~TQDPrivateClient();
    // Runs `invalidated` on tqdQueue() once the connection has ended.
    void resume(std::function<void()> invalidated);
    // Before resume(): the daemon's side of the private interface is served on the connection.
    void setFakePayloadHandler(FakePayloadHandler handler) { fakePayloadHandler_ = std::move(handler); }

    // Failed calls are only logged: a completion then never comes.
    void handlePingForExtensionBundleID(const std::string& bundleID);
    void handleTwinstartComplicationsStarted(ErrorHandler completion);

    // The answer comes on tqdQueue(); a failed call answers with its error.
    void isExtensionPrivileged(const std::string& bundleID, PrivilegedHandler completion);

    const std::shared_ptr<platform::tube::Connection>& connection() const { return connection_; }
    std::string description() const;

private:
    void exportDaemonInterface();

    std::shared_ptr<platform::tube::Connection> connection_;
    FakePayloadHandler fakePayloadHandler_;
};

} // namespace connectivity
