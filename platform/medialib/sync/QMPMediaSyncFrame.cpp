/*
 * Writes and reads the frames of a media sync stream, each a varint length followed by an encoded
 * package. The reader works on whatever bytes have arrived: its caller tries again with more when
 * no frame comes back, unless failed is set, and drops the frame's size from the front after a
 * success.
 */
#include "platform/medialib/sync/QMPMediaSyncFrame.h"

#include "platform/protobuf/PBDataReader.h"
#include "platform/protobuf/PBDataWriter.h"

namespace platform::medialib {

using namespace platform::protobuf;

void QMPAppendMediaSyncFrame(platform::Data& stream, const QMPMediaSyncPackage& package) {
    // The body is encoded first because its size has to go out ahead of it. A body of 300 bytes
    // gets the prefix AC 02, so the frame adds 302 bytes to the stream.
    const platform::Data body = package.data();
    PBDataWriter length;
    length.writeVarint(body.size());
    stream.insert(stream.end(), length.data().begin(), length.data().end());
    stream.insert(stream.end(), body.begin(), body.end());
}

std::optional<QMPMediaSyncFrame> QMPReadMediaSyncFrame(std::span<const uint8_t> bytes,
                                                       bool* failed) {
    // Cleared up front, so that an empty result with failed still false means that more bytes are
    // needed.
    if (failed)
        *failed = false;
    uint64_t length = 0;
    size_t consumed = 0;
    if (!PBReaderReadVarIntBuf(bytes.data(), bytes.size(), &length, &consumed)) {
        // Ten bytes that all continue are no varint however many more arrive.
        if (failed && consumed >= 10)
            *failed = true;
        return std::nullopt;
    }
    // Comparing with the bytes left, rather than adding length to consumed, keeps a huge length
    // from wrapping around. Past this test the length also fits size_t.
    if (length > bytes.size() - consumed)
        return std::nullopt;
    // The whole body is present at this point, so a package that cannot be read is an error and
    // not a reason to wait.
    auto package = QMPMediaSyncPackage::initWithData(bytes.subspan(consumed, size_t(length)));
    if (!package) {
        if (failed)
            *failed = true;
        return std::nullopt;
    }
    // The size counts the prefix too: a two-byte prefix and a 300-byte body give 302, the offset
    // of the next frame.
    return QMPMediaSyncFrame{std::move(package), consumed + size_t(length)};
}

} // namespace platform::medialib
