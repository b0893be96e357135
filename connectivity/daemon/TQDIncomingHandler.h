/*
 * Separates sorting the phone's messages from acting on them: TQDIncomingDispatcher makes one of
 * these calls for a payload it recognises and none for the rest. Reference arguments may end with
 * the call, so an implementation copies whatever it keeps; requests and responses come as shared
 * pointers instead.
 */
#pragma once

#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"
#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStartedAck.h"
#include "platform/foundation/Value.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"
#include "platform/tetherlink/TQMessageRequest.h"
#include "platform/tetherlink/TQMessageResponse.h"

#include <memory>
#include <optional>
#include <string>

namespace connectivity {

// Where the receiving dispatcher hands what came from the phone, already parsed.
class TQDIncomingHandler {
public:
    using OptionalString = std::optional<std::string>;
    virtual ~TQDIncomingHandler() = default;

    // isInUse is also true when the sender left the field out.
    virtual void handleIncomingRequest(std::shared_ptr<platform::tetherlink::TQMessageRequest> request,
                                       const std::string& communicationID, bool isInUse) = 0;
    virtual void handleIncomingResponse(std::shared_ptr<platform::tetherlink::TQMessageResponse> response,
                                        const std::string& communicationID) = 0;
    // clientData is empty when the field was absent or the message did not parse, as well as when
    // it was sent empty.
    virtual void handleIncomingApplicationContext(const platform::Data& clientData, const std::string& communicationID,
                                                  const OptionalString& pairingID) = 0;
    virtual void handleCounterpartDaemonDidStart() = 0;
    virtual void handleDaemonClientsInformation(const TQDProtoDaemonClientsInformation& information) = 0;
    virtual void handleIncomingUserInfoTransferProto(const platform::tetherlink::TQDProtoUserInfoTransfer& transfer,
                                                     const std::string& communicationID,
                                                     const OptionalString& pairingID, const std::string& sendID) = 0;
    // This and the next two calls get undecoded bytes, which may turn out not to parse.
    virtual void handleFirstUnlockState(const platform::Data& bytes) = 0;
    virtual void handleFirstUnlockRequest(const platform::Data& bytes) = 0;
    virtual void handleFirstUnlockAck(const platform::Data& bytes) = 0;
    virtual void handleTwinstartComplicationsStartedWithIdentifier(const std::string& identifier) = 0;
    // identifier is the context's incoming response identifier, whereas the call above gets the
    // outgoing one.
    virtual void handleTwinstartComplicationsStartedAck(const TQDProtoTwinstartComplicationsStartedAck& ack,
                                                        const std::string& identifier) = 0;
    // From this call on the file at url is the implementation's to remove, here and in
    // handleIncomingFileURL; the dispatcher deletes only what it could not hand on.
    virtual void handleIncomingUserInfoURL(const std::string& url, const std::string& communicationID,
                                           const OptionalString& pairingID, const std::string& sendID) = 0;
    virtual void handleIncomingFileURL(const std::string& url, const std::string& communicationID,
                                       const OptionalString& pairingID, const std::string& sendID,
                                       const platform::Dictionary& metadata) = 0;
};

} // namespace connectivity
