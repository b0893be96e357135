#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The values of the phone link that its callers leave to the platform: names, paths, keys,
// bounds and error codes, in one place for hopd, its clients and the simulated phone.
namespace platform::hop {

// The daemon, as the service manager knows it, and the local service its clients call.
inline constexpr const char* kHOPServiceLabel = "com.velbin.hopd";
inline constexpr const char* kHOPTubeServiceName = "com.velbin.hopd";
// The entitlement listing the device-to-device services a client may open (an array of
// service names).
inline constexpr const char* kHOPServicesEntitlement = "com.velbin.private.hop.services";

// Where the phone connects (a device path), unless hopd runs with --tcp PORT.
inline constexpr const char* kHOPLinkSocketPath = "/private/var/run/hop/link";
// The paired-device registry hopd keeps, and a directory per pairing beside it.
inline constexpr const char* kHOPRegistryPath = "/private/var/hop/registry.plist";
// The watch's key and certificate (root's, 0600), which every phone pins at pairing.
inline constexpr const char* kHOPIdentityPath = "/private/var/hop/identity.pem";
// Opens and confirms pairing ceremonies.
inline constexpr const char* kHOPPairingEntitlement = "com.velbin.private.hop.pairing";
// How long a ceremony stays open unless its opener says, in seconds.
inline constexpr double kHOPPairingDefaultSeconds = 60.0;
inline constexpr const char* kHOPPairingStoreDirectory = "/private/var/hop/pairings";

// A link frame is a 4-byte big-endian length and a binary property list of at most this size.
inline constexpr size_t kHOPMaxFrameBytes = 8u << 20;
// Bounds on the property list inside a frame.
inline constexpr size_t kHOPMaxFrameDepth = 32;
inline constexpr size_t kHOPMaxFrameObjects = 1u << 16;

// Resources travel in chunks of this size, and none may be larger than the bound. Received
// ones are spooled here until a client takes them.
inline constexpr size_t kHOPResourceChunkBytes = 1u << 20;
// hopd sends a file to the phone in chunks of this size, one at a time between everything
// else it has to send, so no message waits behind a large file: a message sent meanwhile waits
// for the chunk being written. With its frame a chunk fits one TLS record (16 KB at most).
inline constexpr size_t kHOPOutgoingChunkBytes = (16u << 10) - 512;
// What the link's socket holds on its way to the phone (the kernel doubles it for its own
// bookkeeping): a message sent while a file streams waits behind this much of the file. A
// phone that reads ahead keeps the file's pace with one chunk's worth; half of that does not.
inline constexpr int kHOPLinkSendBufferBytes = 16 << 10;
inline constexpr int64_t kHOPMaxResourceBytes = int64_t(4) << 30;
inline constexpr const char* kHOPSpoolDirectory = "/private/var/hop/spool";
// The refuse-send switch of tests: while this file lists a service (one a line), every send of
// that service is refused at once, as one the link cannot take.
inline constexpr const char* kHOPRefusedServicesPath = "/.sim/volatile/hop/refused-services";

// Destinations.
inline constexpr const char* HOPDefaultPairedDevice = "hop:default-paired-device";
// A device's from-id is this prefix and its pairing identifier.
inline constexpr const char* kHOPFromIDPrefix = "hop-device:";

// Priorities.
inline constexpr int64_t kHOPPriorityDefault = 100;
inline constexpr int64_t kHOPPriorityHigh = 200;
inline constexpr int64_t kHOPPriorityUrgent = 300;

// The longest send timeout, in seconds.
inline constexpr double HOPMaxMessageTimeout = 30.0 * 24 * 3600;

// Send options.
inline constexpr const char* HOPSendMessageOptionTimeoutKey = "HOPSendMessageOptionTimeoutKey";
inline constexpr const char* HOPSendMessageOptionForceLocalDeliveryKey =
    "HOPSendMessageOptionForceLocalDeliveryKey";
inline constexpr const char* HOPSendMessageOptionExpectsPeerResponseKey =
    "HOPSendMessageOptionExpectsPeerResponseKey";
inline constexpr const char* HOPSendMessageOptionBypassTandraKey =
    "HOPSendMessageOptionBypassTandraKey";
inline constexpr const char* HOPSendMessageOptionPeerResponseIdentifierKey =
    "HOPSendMessageOptionPeerResponseIdentifierKey";
inline constexpr const char* HOPSendMessageOptionQueueOneIdentifierKey =
    "HOPSendMessageOptionQueueOneIdentifierKey";
inline constexpr const char* HOPSendMessageOptionNonWakingKey = "HOPSendMessageOptionNonWakingKey";
inline constexpr const char* HOPSendMessageOptionSubServiceKey =
    "HOPSendMessageOptionSubServiceKey";
inline constexpr const char* HOPSendMessageOptionUUIDKey = "HOPSendMessageOptionUUIDKey";
inline constexpr const char* HOPSendMessageOptionUsagePredictionIdentifiersOverrideKey =
    "HOPSendMessageOptionUsagePredictionIdentifiersOverrideKey";
inline constexpr const char* HOPSendMessageOptionEncryptPayloadKey =
    "HOPSendMessageOptionEncryptPayloadKey";
inline constexpr const char* HOPSendMessageOptionAllowCloudDeliveryKey =
    "HOPSendMessageOptionAllowCloudDeliveryKey";

// Socket options.
inline constexpr const char* HOPOpenSocketOptionTransportKey = "HOPOpenSocketOptionTransportKey";
inline constexpr const char* HOPOpenSocketOptionPriorityKey = "HOPOpenSocketOptionPriorityKey";
inline constexpr const char* HOPOpenSocketOptionStreamNameKey = "HOPOpenSocketOptionStreamNameKey";
inline constexpr const char* HOPOpenSocketOptionClientTimeoutKey =
    "HOPOpenSocketOptionClientTimeoutKey";
// How long a socket open waits for the phone without a ClientTimeout, in seconds.
inline constexpr double kHOPDefaultSocketTimeout = 60.0;

// What hopd posts when the phone sends to a service no watch client has open, so that the
// service manager can start the daemon whose definition names it as its "HOP" launch event.
inline constexpr const char* kHOPLaunchEventName = "HOP";
inline std::string HOPLaunchNotification(const std::string& service) {
    return "com.velbin.hop.launch." + service;
}

// Errors.
inline constexpr const char* HOPErrorDomain = "com.velbin.hopwire.error";
enum HOPErrorCode : int64_t {
    kHOPErrorInvalidSend = 1,       // a send its caller got wrong (priority, payload, option)
    kHOPErrorNoDevice = 18,         // no active paired device
    kHOPErrorSuperseded = 19,       // replaced by a newer send of its queue-one identifier
    kHOPErrorCancelled = 20,        // cancelled by its identifier
    kHOPErrorTimedOut = 23,         // not acknowledged within its timeout
    kHOPErrorNotDelivered = 27,     // the far end refused it, or nobody listens for it
    kHOPErrorInactiveDevice = 38,   // the sender is not the active paired phone
    kHOPErrorServiceUnavailable = 40, // hopd cannot be reached
    kHOPErrorNotPaired = 50,          // a phone the watch has no pairing with (refused on the link)
    kHOPErrorWrongCertificate = 51,   // a certificate that is not the one its pairing pinned
    kHOPErrorPairingRefused = 52,     // a pairing ceremony that failed (code, time, another one open)
};

// Connections on the link at once, before they are handed to a client as streams; more are
// refused. One says its first frame within the time given, in seconds, or is closed.
inline constexpr size_t kHOPMaxLinkConnections = 16;
inline constexpr double kHOPFirstFrameSeconds = 10.0;

// A phone that has not taken all of a frame this long after it was written has stopped
// reading, or drains too slowly: hopd closes its connection rather than hold everything else
// up, in seconds. The bound is on the whole write, not on each wait.
inline constexpr double kHOPLinkStallSeconds = 10.0;

// How long a switch of the active phone waits for the clients' acknowledgements.
inline constexpr double kHOPSwitchAckSeconds = 10.0;

} // namespace platform::hop
