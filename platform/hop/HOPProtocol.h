#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/Endpoint.h"
#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What watch processes and hopd say to each other over tube: the daemon's protocol (opening a
// service, sends, acknowledgements, the paired-device registry) and the one each client
// exports for what hopd tells it (incoming traffic, send results, device changes).
namespace platform::hop {

namespace tube = platform::tube;

struct HOPDaemonProtocol {
    static constexpr std::string_view name = "HOPDaemonProtocol";
    // Opens the service for this connection; refused unless the caller's entitlement lists it.
    // Answers the devices as well.
    using OpenService = tube::Endpoint<"openService:manuallyAcknowledge:reply:",
                                       tube::Args<std::string, bool>,
                                       tube::Returns<bool, Array, tube::MaybeError>>;
    // A send (see HOPSendRequest for the request keys); false with the error when refused
    // at once.
    using Send = tube::Endpoint<"sendRequest:priority:options:reply:",
                                tube::Args<Dictionary, int64_t, Dictionary>,
                                tube::Returns<bool, tube::MaybeError>>;
    // The same send without an answer, for a client that made its identifier and checked
    // what it can: a refusal comes back as the send's failed result.
    using Post = tube::Endpoint<"postRequest:priority:options:",
                                tube::Args<Dictionary, int64_t, Dictionary>, tube::OneWay>;
    // A file, by descriptor, with the request's identifier and "metadata".
    using SendResource = tube::Endpoint<"sendResource:request:priority:options:reply:",
                                        tube::Args<FileDescriptor, Dictionary, int64_t, Dictionary>,
                                        tube::Returns<bool, tube::MaybeError>>;
    // Has the active phone connect a stream of the options' name; answers the connected
    // socket, or the error (a time-out after the options' ClientTimeout).
    using OpenSocket = tube::Endpoint<"openSocketWithOptions:reply:", tube::Args<Dictionary>,
                                      tube::Returns<std::optional<FileDescriptor>, tube::MaybeError>>;
    using Cancel = tube::Endpoint<"cancelIdentifier:reply:", tube::Args<std::string>,
                                  tube::Returns<bool>>;
    using Ack = tube::Endpoint<"sendAckForMessageWithContext:", tube::Args<Dictionary>,
                               tube::OneWay>;
    using SubServices = tube::Endpoint<"updateSubServices:", tube::Args<Array>, tube::OneWay>;
    using Devices = tube::Endpoint<"devicesWithReply:", tube::Args<>, tube::Returns<Array>>;
    // The registry: the devices now, and every registry notification from then on.
    using ObserveRegistry =
        tube::Endpoint<"observeRegistryWithReply:", tube::Args<>, tube::Returns<Array>>;
    // The active pairing's store directory (made when missing) and identifier; none without
    // an active pairing.
    using PairingStorePath =
        tube::Endpoint<"pairingStorePathWithReply:", tube::Args<>,
                       tube::Returns<std::optional<std::string>, std::optional<std::string>>>;
    // Opens a pairing ceremony for so many seconds (0: the default), for the caller holding
    // the pairing entitlement while no other is open. Answers the code both ends show and the
    // pairing identifier once a phone comes; with `accept`, once that phone is paired.
    using OpenPairing = tube::Endpoint<"openPairingForSeconds:accept:reply:", tube::Args<double, bool>,
                                       tube::Returns<std::optional<std::string>, std::optional<std::string>,
                                                     tube::MaybeError>>;
    // Pairs the phone of the open ceremony when the code is the one both ends show; a wrong
    // code refuses that phone and ends the ceremony.
    using AcceptPairing = tube::Endpoint<"acceptPairingWithCode:reply:", tube::Args<std::string>,
                                         tube::Returns<bool, tube::MaybeError>>;
    using endpoints = tube::Endpoints<OpenService, Send, Post, SendResource, OpenSocket, Cancel, Ack, SubServices, Devices,
                                      ObserveRegistry, PairingStorePath, OpenPairing, AcceptPairing>;
};

struct HOPClientProtocol {
    static constexpr std::string_view name = "HOPClientProtocol";
    // A message, data or protobuf from the phone: the payload (HOPIncoming keys) and context.
    using Incoming = tube::Endpoint<"incomingPayload:context:", tube::Args<Dictionary, Dictionary>,
                                    tube::OneWay>;
    // A file from the phone, spooled by hopd: its descriptor and path (the client owns it
    // from now on), its metadata and the context.
    using IncomingResource =
        tube::Endpoint<"incomingResource:path:metadata:context:",
                       tube::Args<FileDescriptor, std::string, Dictionary, Dictionary>, tube::OneWay>;
    using DidSend = tube::Endpoint<"identifier:didSendWithSuccess:error:",
                                   tube::Args<std::string, bool, tube::MaybeError>, tube::OneWay>;
    // The devices after a change; `connected` when what changed is who is connected.
    using DevicesChanged =
        tube::Endpoint<"devicesChanged:connected:", tube::Args<Array, bool>, tube::OneWay>;
    using DidSwitch = tube::Endpoint<"didSwitchActivePairedDevice:acknowledgementBlock:",
                                     tube::Args<Dictionary>, tube::Returns<>>;
    using RegistryNotification =
        tube::Endpoint<"registryNotification:device:devices:",
                       tube::Args<std::string, Dictionary, Array>, tube::OneWay>;
    using endpoints =
        tube::Endpoints<Incoming, IncomingResource, DidSend, DevicesChanged, DidSwitch, RegistryNotification>;
};

// Keys of a send request and of an incoming payload.
namespace request {
inline constexpr const char* kIdentifier = "identifier";
inline constexpr const char* kType = "type"; // frame::kTypeMessage, ...
inline constexpr const char* kPayload = "payload";
inline constexpr const char* kProtobufType = "protobufType";
inline constexpr const char* kProtobufIsResponse = "protobufIsResponse";
inline constexpr const char* kMetadata = "metadata";
} // namespace request

// Keys of a device dictionary.
namespace device {
inline constexpr const char* kUniqueIDOverride = "uniqueIDOverride"; // the pairing identifier
inline constexpr const char* kNSUUID = "nsuuid";                     // its Bluetooth identifier
inline constexpr const char* kName = "name";
inline constexpr const char* kIsActive = "isActive";
inline constexpr const char* kIsConnected = "isConnected";
inline constexpr const char* kProperties = "properties";
inline constexpr const char* kStorePath = "storePath"; // its pairing directory (a host path)
} // namespace device

// Keys of a message context.
namespace context {
inline constexpr const char* kFromID = "fromID";
inline constexpr const char* kOutgoingResponseIdentifier = "outgoingResponseIdentifier";
inline constexpr const char* kIncomingResponseIdentifier = "incomingResponseIdentifier";
inline constexpr const char* kExpectsPeerResponse = "expectsPeerResponse";
inline constexpr const char* kServiceIdentifier = "serviceIdentifier";
inline constexpr const char* kOriginalDestinationDevice = "originalDestinationDevice";
inline constexpr const char* kUniqueIDOverride = "uniqueIDOverride";
inline constexpr const char* kOptions = "options";
} // namespace context

} // namespace platform::hop
