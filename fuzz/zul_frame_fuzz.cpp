#include "calendarsync/ZULMessaging.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// A frame from the phone, as a request or as a reply: unframed and handed to its handler, or
// dropped; never a crash. What unframes frames back to the bytes it came from.
static ZULMessaging& messaging() {
    static const auto* made = [] {
        auto* m = new std::shared_ptr<ZULMessaging>(ZULMessaging::initWithHOPService(nullptr, nullptr));
        for (const char* type : {"setRemCom", "setParStt", "setAlmSno", "deleEvent", ""})
            (*m)->registerMessageType(type, [](const std::shared_ptr<ZULMessage>&) {});
        (*m)->resume();
        return m;
    }();
    return **made;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool asReply = data[0] & 1;
    platform::Data frame(data + 1, data + size);
    if (auto message = ZULMessaging::_makeMessageFromWireData(frame)) {
        auto again = ZULMessaging::_makeWireMessageType(message->msgType(), *message->data());
        if (again.size() > frame.size() || !std::equal(again.begin(), again.end(), frame.begin()))
            __builtin_trap();
    }
    platform::hop::HOPMessageContext context;
    context.outgoingResponseIdentifier = "phone-request";
    if (asReply)
        context.incomingResponseIdentifier = "watch-request";
    auto& m = messaging();
    m.queue()->sync([&] { m.receiveData(frame, context); });
    return 0;
}
