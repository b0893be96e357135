// The phone link's frames over arbitrary bytes: the length-prefixed reader cuts the stream and
// the codec decodes each frame.
#include "platform/hop/HOPLinkFrame.h"
#include "platform/tube/LengthPrefixedReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;

static Error outOfBounds(size_t length) {
    return Error::withDescription("fuzz", 1, std::to_string(length));
}

// A frame that decodes encodes again and decodes to the same kind and body.
static void checkRoundTrip(const hop::HOPLinkFrame& frame) {
    auto again = hop::encodeLinkFrame(frame.kind, frame.body);
    if (!again.ok())
        std::abort();
    auto back = hop::decodeLinkFrame(std::span<const uint8_t>(*again).subspan(4));
    if (!back.ok() || back->kind != frame.kind || !(Value(back->body) == Value(frame.body)))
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
            if (!frame.ok())
                return 0;
            checkRoundTrip(*frame);
        }
    }
    return 0;
}
