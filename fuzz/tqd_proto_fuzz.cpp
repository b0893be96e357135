// Connectivity messages from the phone: the first byte is the payload type, the rest the
// message. Any bytes read inside the buffer and end; a failed read leaves every field absent;
// a message that reads writes out as bytes that read back to an equal message.
#include "connectivity/protobuf/TQDPayloadSendType.h"
#include "connectivity/protobuf/TQDProtoApplicationContext.h"
#include "connectivity/protobuf/TQDProtoDaemonClientsInformation.h"
#include "connectivity/protobuf/TQDProtoDaemonStartedUp.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockAck.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockRequest.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"
#include "connectivity/protobuf/TQDProtoMessageRequest.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStarted.h"
#include "connectivity/protobuf/TQDProtoTwinstartComplicationsStartedAck.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

using namespace connectivity;
using platform::protobuf::PBDataReader;

template <class M> static void check(std::span<const uint8_t> bytes) {
    M first;
    PBDataReader reader(bytes);
    if (!first.readFrom(reader)) {
        if (!first.isEqual(M()))
            std::abort();
        return;
    }
    const auto written = first.data();
    M second;
    PBDataReader again(written);
    if (!second.readFrom(again) || !second.isEqual(first) || second.data() != written ||
        second.hash() != first.hash())
        std::abort();
    (void)second.description();
}

static void checkType(uint8_t type, std::span<const uint8_t> bytes) {
    (void)descriptionFromPayloadSendType(type);
    switch (type) {
    case 1:
        return check<TQDProtoMessageRequest>(bytes);
    case 2:
        return check<TQDProtoMessageResponse>(bytes);
    case 3:
        return check<TQDProtoApplicationContext>(bytes);
    case 4:
        return check<TQDProtoDaemonStartedUp>(bytes);
    case 5:
        return check<TQDProtoDaemonClientsInformation>(bytes);
    case 9:
        return check<platform::tetherlink::TQDProtoUserInfoTransfer>(bytes);
    case 10:
        return check<TQDProtoFirstUnlockState>(bytes);
    case 11:
        return check<TQDProtoFirstUnlockRequest>(bytes);
    case 12:
        return check<TQDProtoFirstUnlockAck>(bytes);
    case 15:
        return check<TQDProtoTwinstartComplicationsStarted>(bytes);
    case 16:
        return check<TQDProtoTwinstartComplicationsStartedAck>(bytes);
    default:
        return;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Exactly the message's bytes, so that any read past them is caught.
    const size_t n = size - 1;
    auto memory = std::make_unique<uint8_t[]>(n ? n : 1);
    if (n)
        std::memcpy(memory.get(), data + 1, n);
    checkType(data[0], std::span<const uint8_t>(memory.get(), n));
    return 0;
}
