#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The kernel's upcall message in its 32-bit layout: a 52-byte message with one out-of-line
// descriptor, then the audit trailer the transport writes. The out-of-line bytes travel beside
// the message (the address field carries nothing here).
namespace crated {

inline constexpr uint32_t kQRVUpcallRequestId = 322514900;
inline constexpr uint32_t kQRVUpcallUnservedId = 322514901;
inline constexpr uint32_t kQRVUpcallReplyIdOffset = 100;
inline constexpr size_t kQRVUpcallMessageSize = 52;
inline constexpr size_t kQRVUpcallErrorReplySize = 36;
// Trailer: format at 52, size at 56, audit token (8 words) at 72; the pid is its word 5.
inline constexpr size_t kQRVUpcallTrailerOffset = 52;
inline constexpr size_t kQRVUpcallAuditTokenOffset = 72;
inline constexpr size_t kQRVUpcallTrailerSize = 52;
inline constexpr size_t kQRVUpcallMessageWithTrailerSize =
    kQRVUpcallTrailerOffset + kQRVUpcallTrailerSize;

inline constexpr uint32_t kQRVUpcallComplexBit = 0x80000000;
inline constexpr uint32_t kQRVUpcallRemoteBitsMask = 0x1F;
inline constexpr uint8_t kQRVUpcallOutOfLineDescriptor = 1;

// Return codes of malformed messages.
inline constexpr int32_t kQRVUpcallTypeError = -300;
inline constexpr int32_t kQRVUpcallBadId = -303;
inline constexpr int32_t kQRVUpcallBadArguments = -304;
inline constexpr int32_t kQRVUpcallTrailerError = -309;
inline constexpr int32_t kQRVUpcallNotTheKernel = 5;

struct QRVUpcallRequestMessage {
    std::vector<uint8_t> header; // the message and the trailer behind it
    std::vector<uint8_t> outOfLine;
};

struct QRVUpcallReplyMessage {
    std::vector<uint8_t> header; // 52 bytes on success, 36 for an error; empty: none prepared
    std::vector<uint8_t> outOfLine;
};

// Computes a return code and, for 0, the reply data from the request data.
using QRVUpcallRoutine =
    std::function<int32_t(std::span<const uint8_t> requestData, std::vector<uint8_t>* replyData)>;

// The message checks of the upcall server around routine; true when the message was this
// server's and answered.
bool QRVUpcallDemux(const QRVUpcallRequestMessage& request, QRVUpcallReplyMessage* reply,
                    const QRVUpcallRoutine& routine);

// The message a sender builds around its request data (descriptor, sizes, representation).
std::vector<uint8_t> QRVUpcallMakeRequestHeader(uint32_t replyPort, uint32_t dataSize);

uint32_t QRVUpcallReadWord(std::span<const uint8_t> bytes, size_t offset);

} // namespace crated
