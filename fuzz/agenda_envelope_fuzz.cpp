// Calendar sync envelopes from the phone: any bytes read inside the buffer and end; an
// envelope that reads writes out as bytes that read back to an equal envelope.
#include "calendarsync/protobuf/JAVPBProtoBuffMessage.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

using calendarsync::JAVPBProtoBuffMessage;
using platform::protobuf::PBDataReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes, so that any read past them is caught.
    auto memory = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(memory.get(), data, size);
    JAVPBProtoBuffMessage first;
    PBDataReader reader(std::span<const uint8_t>(memory.get(), size));
    if (!first.readFrom(reader))
        return 0;
    const auto bytes = first.data();
    JAVPBProtoBuffMessage second;
    PBDataReader again(bytes);
    if (!second.readFrom(again))
        std::abort();
    // Bytes rather than isEqual, so that a NaN double still compares.
    if (second.data() != bytes)
        std::abort();
    (void)second.description();
    return 0;
}
