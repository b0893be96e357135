#pragma once

#include "platform/foundation/Error.h"
#include "platform/tube/Connection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace connectivity {

// The one connected private client (the complication manager or the test tool), asked which
// extensions are privileged. Main queue only.
class TQDPrivateClient {
public:
    using PrivilegedHandler = std::function<void(bool privileged, const std::optional<platform::Error>& error)>;

    explicit TQDPrivateClient(std::shared_ptr<platform::tube::Connection> connection);
    ~TQDPrivateClient();
    // Runs `invalidated` on the main queue once the connection has ended.
    void resume(std::function<void()> invalidated);

    // The answer comes on the main queue; a failed call answers with its error.
    void isExtensionPrivileged(const std::string& bundleID, PrivilegedHandler completion);
    // Tells the client that a complication's user info came for the extension.
    void handlePingForExtensionBundleID(const std::string& bundleID);

    const std::shared_ptr<platform::tube::Connection>& connection() const { return connection_; }
    std::string description() const;

private:
    std::shared_ptr<platform::tube::Connection> connection_;
};

} // namespace connectivity
