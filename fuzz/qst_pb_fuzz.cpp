// App registry sync envelopes from the phone: any bytes read inside the buffer and end, and a
// failed read leaves nothing behind; an envelope that reads writes out as bytes that read back
// to an equal envelope.
#include "appregistry/protobuf/QSTPBProtoBuffMessage.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

using appregistry::QSTPBProtoBuffMessage;
using platform::protobuf::PBDataReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes, so that any read past them is caught.
    auto memory = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(memory.get(), data, size);
    QSTPBProtoBuffMessage first;
    PBDataReader reader(std::span<const uint8_t>(memory.get(), size));
    if (!appregistry::QSTPBProtoBuffMessageReadFrom(first, reader)) {
        if (!first.isEqual(QSTPBProtoBuffMessage()))
            std::abort();
        return 0;
    }
    const auto bytes = first.data();
    QSTPBProtoBuffMessage second;
    PBDataReader again(bytes);
    if (!second.readFrom(again) || !second.isEqual(first) || second.data() != bytes)
        std::abort();
    (void)second.description();
    (void)second.payload();
    return 0;
}
