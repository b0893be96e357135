/*
 * Receives in the app what the daemon reports. The state, request and response callbacks hand over
 * an object, while the file, user info and context callbacks give only a pairing identifier and
 * not the payload itself. The empty bodies let a delegate override just the callbacks it needs.
 */
#pragma once

#include "platform/foundation/Error.h"
#include "platform/tetherlink/TQMessageRequest.h"
#include "platform/tetherlink/TQMessageResponse.h"
#include "platform/tetherlink/TQSessionState.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::tetherlink {

// What the daemon tells an app, on the manager's queue. Each does nothing unless overridden.
class TQTUBEManagerDelegate {
public:
    // Virtual so that an implementation may be destroyed through a pointer to this base.
    virtual ~TQTUBEManagerDelegate() = default;

    virtual void handleSessionStateChanged(std::shared_ptr<TQSessionState>) {}
    virtual void handleMessageSendingAllowed() {}
    virtual void handleRequest(std::shared_ptr<TQMessageRequest>) {}
    virtual void handleResponse(std::shared_ptr<TQMessageResponse>) {}
    // Carries the message's identifier and, when there is one, the error it ended with.
    virtual void handleSentMessageWithIdentifier(const std::string&, const std::optional<Error>&) {}
    virtual void handleApplicationContextWithPairingID(const std::optional<std::string>&) {}
    virtual void handleIncomingFileWithPairingID(const std::optional<std::string>&) {}
    virtual void handleFileResultWithPairingID(const std::optional<std::string>&) {}
    virtual void handleIncomingUserInfoWithPairingID(const std::optional<std::string>&) {}
    virtual void handleUserInfoResultWithPairingID(const std::optional<std::string>&) {}
};

} // namespace platform::tetherlink
