// The message wire form over arbitrary bytes: the frame reader cuts the stream, the codec
// reads each frame.
#include "platform/tube/FrameReader.h"
#include "platform/tube/WireFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;
using namespace platform::tube;

// Whatever a frame decodes to must encode again and decode to the same bytes.
static void checkRoundTrip(const wire::Frame& frame) {
    auto again = wire::encodeFrame(frame.header, frame.body);
    if (!again.ok())
        std::abort();
    FrameReader reader;
    reader.feed(again->bytes);
    auto back = reader.next();
    if (!back.ok() || !*back)
        std::abort();
    auto twice = wire::encodeFrame((*back)->header, (*back)->body);
    if (!twice.ok() || twice->bytes != again->bytes)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks how the stream is cut, as the socket might hand it over.
    size_t chunk = size_t(data[0]) + 1;
    FrameReader reader;
    for (size_t at = 1; at < size; at += chunk) {
        reader.feed({data + at, std::min(chunk, size - at)});
        while (true) {
            auto frame = reader.next();
            if (!frame.ok())
                return 0;
            if (!*frame)
                break;
            checkRoundTrip(**frame);
        }
    }
    (void)reader.finish();
    return 0;
}
