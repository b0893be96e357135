/*
 * Routes what came from the phone to at most one handler call and keeps no state between calls.
 * Protocol-buffer messages are sorted by payload send type, resources by the "t" entry of their
 * metadata. The pairing identifier comes from the caller, not from the message, while the context
 * supplies the service and message identifiers. A resource that matches no handler call is deleted
 * here; one that is handed on is left to the handler.
 */
#include "connectivity/daemon/TQDIncomingDispatcher.h"

#include "connectivity/daemon/TQDDaemonLog.h"
#include "connectivity/protobuf/TQDPayloadSendType.h"
#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "platform/tetherlink/TQError.h"

#include <span>
#include <unistd.h>

namespace connectivity {

namespace {

using platform::hop::HOPMessageContext;
using platform::hop::HOPProtobuf;
using platform::tetherlink::TQMessageRequest;
using platform::tetherlink::TQMessageResponse;

// A message that does not parse counts as one with every field absent.
template <class M> std::shared_ptr<M> parsed(const platform::Data& bytes) {
    auto message = M::initWithData(std::span<const uint8_t>(bytes));
    return message ? message : std::make_shared<M>();
}

// Absent bytes become empty data, so the receiver cannot tell a missing field from an empty one.
platform::Data bytesOr(const platform::protobuf::PBBytes& bytes) { return bytes ? *bytes : platform::Data{}; }

void dispatchRequest(TQDIncomingHandler& handler, const platform::Data& bytes, const HOPMessageContext& context,
                     const std::optional<std::string>& pairingID) {
    auto proto = parsed<TQDProtoMessageRequest>(bytes);
    // A request is built with the outgoing response identifier, a response with the incoming one;
    // exchanging them would break the link between a message and its reply.
    auto request = TQMessageRequest::initWithPairingID(pairingID, context.outgoingResponseIdentifier,
                                                       bytesOr(proto->clientData()), proto->dictionaryMessage(),
                                                       proto->expectsResponse());
    // A message that lacks the in-use field, including one that did not parse, counts as in use.
    handler.handleIncomingRequest(request, context.serviceIdentifier, proto->hasIsInUse() ? proto->isInUse() : true);
}

void dispatchResponse(TQDIncomingHandler& handler, const platform::Data& bytes, const HOPMessageContext& context,
                      const std::optional<std::string>& pairingID) {
    auto proto = parsed<TQDProtoMessageResponse>(bytes);
    // The client data goes on as it is, without bytesOr, unlike in dispatchRequest.
    auto response = TQMessageResponse::initWithPairingID(pairingID, context.incomingResponseIdentifier,
                                                         proto->clientData(), proto->dictionaryMessage());
    // A non-zero code adds the error to the response, which is delivered either way, so the
    // handler hears of a failed request through the same call as of a good reply.
    if (proto->errorCode() != 0)
        response->error = platform::tetherlink::tqErrorFromReceivedCode(proto->errorCode());
    handler.handleIncomingResponse(response, context.serviceIdentifier);
}

} // namespace

void TQDIncomingDispatcher::dispatchProtobuf(TQDIncomingHandler& handler, const HOPProtobuf& protobuf,
                                             const HOPMessageContext& context,
                                             const std::optional<std::string>& pairingID) {
    const auto& bytes = protobuf.data;
    daemonLog().debug("communicationID: %{public}@, TQDPayloadSendType: %s (%d), protobufSize: %ld",
                      context.serviceIdentifier, descriptionFromPayloadSendType(protobuf.type),
                      int(protobuf.type), long(bytes.size()));
    // Every case returns and there is no default, so the log line after the switch is reached only
    // by a type without a case. A new payload type needs its own case here, or its messages end in
    // that log line.
    switch (static_cast<TQDPayloadSendType>(protobuf.type)) {
    case TQDPayloadSendType::Request:
        return dispatchRequest(handler, bytes, context, pairingID);
    case TQDPayloadSendType::Response:
        return dispatchResponse(handler, bytes, context, pairingID);
    case TQDPayloadSendType::ApplicationContext:
        return handler.handleIncomingApplicationContext(
            bytesOr(parsed<TQDProtoApplicationContext>(bytes)->clientData()), context.serviceIdentifier, pairingID);
    case TQDPayloadSendType::DaemonStarted:
        return handler.handleCounterpartDaemonDidStart();
    case TQDPayloadSendType::DaemonsClientsInformation:
        return handler.handleDaemonClientsInformation(*parsed<TQDProtoDaemonClientsInformation>(bytes));
    // The parsed message is a temporary that ends with this call, so the handler must copy what it
    // wants to keep.
    case TQDPayloadSendType::UserInfoComplication:
        return handler.handleIncomingUserInfoTransferProto(
            *parsed<platform::tetherlink::TQDProtoUserInfoTransfer>(bytes), context.serviceIdentifier, pairingID,
            context.outgoingResponseIdentifier);
    // The three first-unlock messages go on as raw bytes; the methods of the same names in
    // TQDFirstUnlockManager do their own parsing.
    case TQDPayloadSendType::FirstUnlockState:
        return handler.handleFirstUnlockState(bytes);
    case TQDPayloadSendType::FirstUnlockRequest:
        return handler.handleFirstUnlockRequest(bytes);
    case TQDPayloadSendType::FirstUnlockAck:
        return handler.handleFirstUnlockAck(bytes);
    case TQDPayloadSendType::TwinstartComplicationsStarted:
        return handler.handleTwinstartComplicationsStartedWithIdentifier(context.outgoingResponseIdentifier);
    case TQDPayloadSendType::TwinstartComplicationsStartedAck:
        return handler.handleTwinstartComplicationsStartedAck(*parsed<TQDProtoTwinstartComplicationsStartedAck>(bytes),
                                                              context.incomingResponseIdentifier);
    }
    daemonLog().error("incomingUnhandledProtobuf unknown type %d", int(protobuf.type));
}

void TQDIncomingDispatcher::dispatchResource(TQDIncomingHandler& handler, const std::string& url,
                                             const platform::Dictionary& metadata, const HOPMessageContext& context,
                                             const std::optional<std::string>& pairingID) {
    daemonLog().notice("service:account:incomingResourceAtURL:metadata:fromID:context:");
    const std::string& sendID = context.outgoingResponseIdentifier;
    auto type = metadata.find("t");
    // A resource nobody takes is removed, or it would stay in the spool for good.
    if (type == metadata.end()) {
        // Also reached when there is metadata but it has no "t" entry.
        daemonLog().error("no metadata");
        ::unlink(url.c_str());
        return;
    }
    const platform::Value& t = type->second;
    // The number test comes before asInt, so a text "1" is not taken for a file. A t of 2 is a
    // user info transfer and 1 is a file; a 3 or a text falls through to the removal at the end.
    const bool isNumber = t.isInt() || t.isUInt();
    if (isNumber && t.asInt() == 2)
        return handler.handleIncomingUserInfoURL(url, context.serviceIdentifier, pairingID, sendID);
    if (isNumber && t.asInt() == 1)
        return handler.handleIncomingFileURL(url, context.serviceIdentifier, pairingID, sendID, metadata);
    daemonLog().error("incorrect type %{public}@", t.description());
    ::unlink(url.c_str());
}

} // namespace connectivity
