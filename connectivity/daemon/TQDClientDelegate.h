#pragma once

#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Value.h"
#include "platform/protobuf/PBCodable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace connectivity {

class TQDClient;

// What a client asks of the daemon: its sends, and news of its connection and reachability.
class TQDClientDelegate {
public:
    using ErrorHandler = std::function<void(const std::optional<platform::Error>&)>;
    using OptionalString = std::optional<std::string>;
    virtual ~TQDClientDelegate() = default;

    virtual void clientTUBEConnectionDidDisconnect(const std::shared_ptr<TQDClient>& client) = 0;
    virtual void clientReachabilityDidChange(const std::shared_ptr<TQDClient>& client) = 0;

    virtual void sendMessage(const platform::protobuf::PBCodable& message,
                             const std::string& identifier, bool isResponse,
                             const std::string& clientID, const OptionalString& clientPairingID,
                             ErrorHandler completion) = 0;
    virtual void updateApplicationContext(const TQDProtoApplicationContext& context,
                                          const std::string& clientID,
                                          const OptionalString& clientPairingID,
                                          ErrorHandler completion) = 0;
    // The file is the one the client checked, already open; its URL names it in logs only.
    virtual void transferFile(const platform::FileDescriptor& file, const std::string& fileURL,
                              const platform::Dictionary& metadata, const std::string& identifier,
                              const std::shared_ptr<TQDClient>& client,
                              ErrorHandler completion) = 0;
    virtual void transferUserInfo(const platform::FileDescriptor& file,
                                  const platform::Dictionary& metadata,
                                  const std::string& identifier, const std::string& clientID,
                                  const OptionalString& clientPairingID, ErrorHandler completion) = 0;
    virtual void cancelSendWithIdentifier(const std::string& identifier) = 0;
};

} // namespace connectivity
