/*
 * Checks one upcall request against its fixed byte layout, runs the caller's routine on the
 * out-of-line bytes and builds the reply. QRVUpcallDemux drives this: it first prepares a 36-byte
 * error reply, so a failed check has only to fill in the return code. When the routine returns 0,
 * that header is replaced by a 52-byte one that goes with the routine's data. No state is kept
 * between calls.
 */
#include "containers/upcall/QRVUpcallMessage.h"

#include <array>
#include <cstring>

namespace crated {

namespace {

// Header fields.
constexpr size_t kBits = 0;
constexpr size_t kSize = 4;
constexpr size_t kRemotePort = 8;
constexpr size_t kLocalPort = 12;
constexpr size_t kVoucher = 16;
constexpr size_t kId = 20;
// Body of the request and of the success reply.
constexpr size_t kDescriptorCount = 24;
constexpr size_t kOutOfLineAddress = 28;
constexpr size_t kOutOfLineSize = 32;
constexpr size_t kDeallocate = 36;
constexpr size_t kCopyOption = 37;
constexpr size_t kDescriptorType = 39;
constexpr size_t kRepresentation = 40;
constexpr size_t kDataCount = 48;
// The error reply's body.
constexpr size_t kErrorRepresentation = 24;
constexpr size_t kErrorReturnCode = 32;
// Trailer.
constexpr size_t kTrailerFormat = 52;
constexpr size_t kTrailerSizeField = 56;
// 72 + 5 * 4 = 92, so the pid takes bytes 92 to 95, inside the 104 bytes that checkRequest
// demands.
constexpr size_t kPidOffset = kQRVUpcallAuditTokenOffset + 5 * 4;
constexpr uint32_t kMinimumTrailerSize = 32;
constexpr uint8_t kVirtualCopy = 1;

// Integers little-endian, characters ASCII, floats IEEE.
constexpr std::array<uint8_t, 8> kStandardRepresentation{0, 0, 0, 0, 1, 0, 0, 0};

// Copies in host byte order without a bounds check, so callers size the vector to at least offset
// + 4 first.
void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

void putRepresentation(std::vector<uint8_t>& bytes, size_t offset) {
    std::memcpy(bytes.data() + offset, kStandardRepresentation.data(),
                kStandardRepresentation.size());
}

// The error reply's header; the code goes in later.
void prepareReply(std::span<const uint8_t> request, QRVUpcallReplyMessage* reply) {
    reply->header.assign(kQRVUpcallErrorReplySize, 0);
    reply->outOfLine.clear();
    // Keeps the low five bits: 0x80000013 gives 0x13. The complex bit goes, as an error reply has
    // no descriptor.
    putWord(reply->header, kBits, QRVUpcallReadWord(request, kBits) & kQRVUpcallRemoteBitsMask);
    putWord(reply->header, kSize, uint32_t(kQRVUpcallErrorReplySize));
    putWord(reply->header, kRemotePort, QRVUpcallReadWord(request, kRemotePort));
    putWord(reply->header, kLocalPort, 0);
    putWord(reply->header, kVoucher, 0);
    putWord(reply->header, kId, QRVUpcallReadWord(request, kId) + kQRVUpcallReplyIdOffset);
    putRepresentation(reply->header, kErrorRepresentation);
}

void setReturnCode(QRVUpcallReplyMessage* reply, int32_t code) {
    putWord(reply->header, kErrorReturnCode, uint32_t(code));
}

// The request's header, descriptor and trailer checked against what came; 0 when the
// message is well formed.
int32_t checkRequest(const QRVUpcallRequestMessage& request) {
    // The single-byte read of the descriptor type is not bounds-checked; it relies on
    // QRVUpcallDemux having turned away headers under 52 bytes.
    const std::span<const uint8_t> h(request.header);
    if (!(QRVUpcallReadWord(h, kBits) & kQRVUpcallComplexBit) ||
        QRVUpcallReadWord(h, kDescriptorCount) != 1 ||
        QRVUpcallReadWord(h, kSize) != kQRVUpcallMessageSize)
        return kQRVUpcallBadArguments;
    const uint32_t size = QRVUpcallReadWord(h, kOutOfLineSize);
    // The bytes that came must be the bytes the descriptor declares.
    if (h[kDescriptorType] != kQRVUpcallOutOfLineDescriptor ||
        size != QRVUpcallReadWord(h, kDataCount) || size != request.outOfLine.size())
        return kQRVUpcallTypeError;
    // A bare 52-byte message passes the checks above, which read only the message itself, and
    // stops here.
    if (h.size() < kQRVUpcallMessageWithTrailerSize || QRVUpcallReadWord(h, kTrailerFormat) != 0 ||
        QRVUpcallReadWord(h, kTrailerSizeField) < kMinimumTrailerSize)
        return kQRVUpcallTrailerError;
    return 0;
}

void completeSuccessReply(std::span<const uint8_t> request, QRVUpcallReplyMessage* reply,
                          std::vector<uint8_t> data) {
    std::vector<uint8_t>& h = reply->header;
    // Drops the 36-byte error header; the zero fill also leaves the local port and voucher at 0.
    h.assign(kQRVUpcallMessageSize, 0);
    putWord(h, kBits,
            (QRVUpcallReadWord(request, kBits) & kQRVUpcallRemoteBitsMask) | kQRVUpcallComplexBit);
    putWord(h, kSize, uint32_t(kQRVUpcallMessageSize));
    putWord(h, kRemotePort, QRVUpcallReadWord(request, kRemotePort));
    putWord(h, kId, QRVUpcallReadWord(request, kId) + kQRVUpcallReplyIdOffset);
    putWord(h, kDescriptorCount, 1);
    putWord(h, kOutOfLineAddress, 0);
    putWord(h, kOutOfLineSize, uint32_t(data.size()));
    h[kDeallocate] = 1;
    h[kCopyOption] = kVirtualCopy;
    h[kDescriptorType] = kQRVUpcallOutOfLineDescriptor;
    putRepresentation(h, kRepresentation);
    putWord(h, kDataCount, uint32_t(data.size()));
    // Moved last, because both size fields above are taken from data.
    reply->outOfLine = std::move(data);
}

} // namespace

// Past the end the result is 0, not an error: with 52 bytes, offset 48 is read and offset 52 gives
// 0. Where 0 has a meaning, the length must be checked first.
uint32_t QRVUpcallReadWord(std::span<const uint8_t> bytes, size_t offset) {
    uint32_t value = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

bool QRVUpcallDemux(const QRVUpcallRequestMessage& request, QRVUpcallReplyMessage* reply,
                    const QRVUpcallRoutine& routine) {
    const std::span<const uint8_t> h(request.header);
    // A short message or a foreign id returns before reply is touched, so an empty header means
    // "none prepared" only if the caller passed an empty one.
    if (h.size() < kQRVUpcallMessageSize)
        return false;
    const uint32_t id = QRVUpcallReadWord(h, kId);
    if (id != kQRVUpcallRequestId && id != kQRVUpcallUnservedId)
        return false;
    prepareReply(h, reply);
    // Returns false yet leaves a prepared reply, with code -303 and id 322514901 + 100 =
    // 322515001.
    if (id == kQRVUpcallUnservedId) {
        setReturnCode(reply, kQRVUpcallBadId);
        return false;
    }
    if (const int32_t malformed = checkRequest(request); malformed != 0) {
        setReturnCode(reply, malformed);
        return true;
    }
    // Must come after checkRequest: a pid word that is not there would read as 0, the value
    // accepted as the kernel.
    if (QRVUpcallReadWord(h, kPidOffset) != 0) {
        setReturnCode(reply, kQRVUpcallNotTheKernel);
        return true;
    }
    std::vector<uint8_t> data;
    const int32_t code = routine(request.outOfLine, &data);
    // Whatever the routine put in data is dropped on failure; the error reply carries no
    // out-of-line bytes.
    if (code != 0) {
        setReturnCode(reply, code);
        return true;
    }
    completeSuccessReply(h, reply, std::move(data));
    return true;
}

// The result has no trailer, so QRVUpcallDemux answers it with -309 until one is appended.
// dataSize goes into two fields because checkRequest compares them.
std::vector<uint8_t> QRVUpcallMakeRequestHeader(uint32_t replyPort, uint32_t dataSize) {
    std::vector<uint8_t> h(kQRVUpcallMessageSize, 0);
    putWord(h, kBits, kQRVUpcallComplexBit | 0x13);
    putWord(h, kSize, uint32_t(kQRVUpcallMessageSize));
    putWord(h, kRemotePort, replyPort);
    putWord(h, kId, kQRVUpcallRequestId);
    putWord(h, kDescriptorCount, 1);
    putWord(h, kOutOfLineSize, dataSize);
    h[kCopyOption] = kVirtualCopy;
    h[kDescriptorType] = kQRVUpcallOutOfLineDescriptor;
    putRepresentation(h, kRepresentation);
    putWord(h, kDataCount, dataSize);
    return h;
}

} // namespace crated
