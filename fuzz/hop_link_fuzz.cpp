// The phone link's frames over arbitrary bytes: the length-prefixed reader cuts the stream and
// the codec decodes each frame; a chunk the phone takes in place is the one the codec decodes.
#include "platform/hop/HOPChunkFrame.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/tube/LengthPrefixedReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;

static Error outOfBounds(size_t length) {
    return Error::withDescription("fuzz", 1, std::to_string(length));
}

// A frame that decodes encodes again, and that decodes to the same kind and encodes to the
// same bytes (compared as bytes: a NaN real is a value but never equal to itself).
static void checkRoundTrip(const hop::HOPLinkFrame& frame) {
    auto again = hop::encodeLinkFrame(frame.kind, frame.body);
    if (!again.ok())
        std::abort();
    auto back = hop::decodeLinkFrame(std::span<const uint8_t>(*again).subspan(4));
    if (!back.ok() || back->kind != frame.kind)
        std::abort();
    auto twice = hop::encodeLinkFrame(back->kind, back->body);
    if (!twice.ok() || *twice != *again)
        std::abort();
}

static void checkChunkView(std::span<const uint8_t> payload,
                           const Result<hop::HOPLinkFrame>& frame) {
    auto view = hop::HOPChunkFrame::view(payload);
    if (!view)
        return;
    if (!frame.ok() || frame->kind != hop::HOPFrameKind::Chunk ||
        frame->string(hop::frame::kIdentifier) != view->identifier)
        std::abort();
    const Data& data = frame->find(hop::frame::kData)->asData();
    if (!std::equal(data.begin(), data.end(), view->data.begin(), view->data.end()))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks how the stream is cut, as the socket might hand it over.
    size_t chunk = size_t(data[0]) + 1;
    tube::LengthPrefixedReader reader({1, hop::maxLinkFrameBytes()}, outOfBounds);
    for (size_t at = 1; at < size; at += chunk) {
        reader.append({data + at, std::min(chunk, size - at)});
        for (;;) {
            auto next = reader.next();
            if (!next.ok())
                return 0;
            if (!*next)
                break;
            auto frame = hop::decodeLinkFrame(**next);
            checkChunkView(**next, frame);
            if (!frame.ok())
                return 0;
            checkRoundTrip(*frame);
        }
    }
    return 0;
}
