/*
 * Describes at compile time which calls may cross the sockets between the connectivity daemon and
 * its clients. Each endpoint ties a selector string to its argument types and to either the values
 * of its answer or OneWay, and each protocol gathers its endpoints in one list. Because both ends
 * use the same declarations, a change to a selector, an argument type or their order changes the
 * wire contract for both. The public pair of protocols serves apps and the private pair serves the
 * private client. The object types travel through the codings in TQValueCoding.h, which is why
 * that header is included here.
 */
#pragma once

#include "platform/foundation/Value.h"
#include "platform/tetherlink/TQValueCoding.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The two local services of the connectivity daemon, declared once for the daemon and for the
// framework in the apps. Pairing identifiers may be null; URLs travel as paths.
namespace platform::tetherlink {

using OptionalString = std::optional<std::string>;

// What the daemon exports to an app.
struct TQTUBEManagerDaemonProtocol {
    // In the selectors here each colon stands for one argument, and an endpoint with Returns has
    // one more colon for its handler. So "sendMessage:clientPairingID:acceptanceHandler:" has
    // three colons, two Args and an answer of two bools, while "cancelSendWithIdentifier:" has one
    // colon, one argument and no answer. Cancelling and acknowledging are OneWay, so the app gets
    // no answer to them.
    static constexpr std::string_view name = "TQTUBEManagerDaemonProtocol";
    using SessionReady = tube::Endpoint<
        "sessionReadyForInitialStateForClientPairingID:supportsActiveDeviceSwitch:withErrorHandler:",
        tube::Args<OptionalString, bool>, tube::Returns<tube::MaybeError>>;
    // Accepted, and whether the app may send the next one.
    using SendMessage = tube::Endpoint<"sendMessage:clientPairingID:acceptanceHandler:",
                                          tube::Args<TQMessage, OptionalString>,
                                          tube::Returns<bool, bool>>;
    using UpdateApplicationContext =
        tube::Endpoint<"updateApplicationContext:clientPairingID:errorHandler:",
                          tube::Args<Data, OptionalString>, tube::Returns<tube::MaybeError>>;
    using TransferFile = tube::Endpoint<
        "transferFile:sandboxToken:clientPairingID:errorHandler:",
        tube::Args<std::shared_ptr<TQSessionFileTransfer>, std::string, OptionalString>,
        tube::Returns<tube::MaybeError>>;
    using TransferUserInfo = tube::Endpoint<
        "transferUserInfo:withURL:clientPairingID:errorHandler:",
        tube::Args<std::shared_ptr<TQSessionUserInfoTransfer>, std::string, OptionalString>,
        tube::Returns<tube::MaybeError>>;
    using CancelSend = tube::Endpoint<"cancelSendWithIdentifier:", tube::Args<std::string>, tube::OneWay>;
    using CancelAll = tube::Endpoint<"cancelAllOutstandingMessages", tube::Args<>, tube::OneWay>;
    using AcknowledgeFile = tube::Endpoint<"acknowledgeFileIndexWithIdentifier:clientPairingID:",
                                              tube::Args<std::string, OptionalString>, tube::OneWay>;
    using AcknowledgeFileResult =
        tube::Endpoint<"acknowledgeFileResultIndexWithIdentifier:clientPairingID:",
                          tube::Args<std::string, OptionalString>, tube::OneWay>;
    using AcknowledgeUserInfo = tube::Endpoint<"acknowledgeUserInfoIndexWithIdentifier:clientPairingID:",
                                                  tube::Args<std::string, OptionalString>, tube::OneWay>;
    using AcknowledgeUserInfoResult =
        tube::Endpoint<"acknowledgeUserInfoResultIndexWithIdentifier:clientPairingID:",
                          tube::Args<std::string, OptionalString>, tube::OneWay>;
    using endpoints = tube::Endpoints<SessionReady, SendMessage, UpdateApplicationContext, TransferFile,
                                         TransferUserInfo, CancelSend, CancelAll, AcknowledgeFile,
                                         AcknowledgeFileResult, AcknowledgeUserInfo, AcknowledgeUserInfoResult>;
};

// The callbacks an app serves.
struct TQTUBEManagerClientProtocol {
    // Each callback is OneWay, so the daemon gets no answer from the app. The outcome of a message
    // comes back as a call of its own, matched by the identifier that
    // handleSentMessageWithIdentifier carries, with MaybeError as an ordinary argument and not as
    // a return value. Five of the callbacks carry just a pairing identifier, which may be null.
    static constexpr std::string_view name = "TQTUBEManagerClientProtocol";
    using SessionStateChanged = tube::Endpoint<"handleSessionStateChanged:",
                                                  tube::Args<std::shared_ptr<TQSessionState>>, tube::OneWay>;
    using MessageSendingAllowed = tube::Endpoint<"handleMessageSendingAllowed", tube::Args<>, tube::OneWay>;
    using Request = tube::Endpoint<"handleRequest:", tube::Args<std::shared_ptr<TQMessageRequest>>,
                                      tube::OneWay>;
    using Response = tube::Endpoint<"handleResponse:", tube::Args<std::shared_ptr<TQMessageResponse>>,
                                       tube::OneWay>;
    using SentMessage = tube::Endpoint<"handleSentMessageWithIdentifier:error:",
                                          tube::Args<std::string, tube::MaybeError>, tube::OneWay>;
    using ApplicationContext = tube::Endpoint<"handleApplicationContextWithPairingID:",
                                                 tube::Args<OptionalString>, tube::OneWay>;
    using IncomingFile = tube::Endpoint<"handleIncomingFileWithPairingID:", tube::Args<OptionalString>,
                                           tube::OneWay>;
    using FileResult = tube::Endpoint<"handleFileResultWithPairingID:", tube::Args<OptionalString>,
                                         tube::OneWay>;
    using IncomingUserInfo = tube::Endpoint<"handleIncomingUserInfoWithPairingID:",
                                               tube::Args<OptionalString>, tube::OneWay>;
    using UserInfoResult = tube::Endpoint<"handleUserInfoResultWithPairingID:",
                                             tube::Args<OptionalString>, tube::OneWay>;
    using endpoints = tube::Endpoints<SessionStateChanged, MessageSendingAllowed, Request, Response,
                                         SentMessage, ApplicationContext, IncomingFile, FileResult,
                                         IncomingUserInfo, UserInfoResult>;
};

// What the daemon exports to its private client.
struct TQTUBEPrivateManagerDaemonProtocol {
    // The sub-service and the payload type are required, while client data, resource path and
    // token may each be absent. The types do not tie the token to the path, so the receiver has to
    // cope with one being there without the other. Reconnect is OneWay and reports no outcome.
    static constexpr std::string_view name = "TQTUBEPrivateManagerDaemonProtocol";
    // Sub-service (an app's communication identifier), payload type, client data, resource
    // path and its sandbox token.
    using FakeIncomingPayload = tube::Endpoint<
        "fakeIncomingPayloadOnSubService:ofType:clientData:resource:resourceSandboxToken:completionHandler:",
        tube::Args<std::string, std::string, std::optional<Data>, OptionalString, OptionalString>,
        tube::Returns<tube::MaybeError>>;
    using Reconnect = tube::Endpoint<"reconnect", tube::Args<>, tube::OneWay>;
    using endpoints = tube::Endpoints<FakeIncomingPayload, Reconnect>;
};

// What the private client serves.
struct TQTUBEPrivateManagerClientProtocol {
    // Here the calls run from the daemon to the private client, and two of the three wait for an
    // answer. IsPrivileged returns both a bool and an optional error, so the error should be
    // looked at before the bool is used. TwinstartStarted takes no arguments: the one colon in its
    // selector belongs to the completion handler.
    static constexpr std::string_view name = "TQTUBEPrivateManagerClientProtocol";
    using Ping = tube::Endpoint<"handlePingForExtensionBundleID:", tube::Args<std::string>, tube::OneWay>;
    using IsPrivileged = tube::Endpoint<"isExtensionPrivileged:completionHandler:", tube::Args<std::string>,
                                           tube::Returns<bool, tube::MaybeError>>;
    using TwinstartStarted = tube::Endpoint<"handleTwinstartComplicationsStartedWithCompletionHandler:",
                                               tube::Args<>, tube::Returns<tube::MaybeError>>;
    using endpoints = tube::Endpoints<Ping, IsPrivileged, TwinstartStarted>;
};

} // namespace platform::tetherlink
