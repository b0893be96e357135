// A payload type and bytes from the phone into the connectivity daemon's receiving dispatcher.
#include "connectivity/daemon/TQDIncomingDispatcher.h"

#include <cstddef>
#include <cstdint>

namespace {

// Receives whatever the dispatcher decodes and drops it, so a run exercises the decoding and
// routing of a payload and nothing after it. It has no state, and the harness below checks no
// result: an input fails only by crashing or hanging.
class NullHandler : public connectivity::TQDIncomingHandler {
public:
    void handleIncomingRequest(std::shared_ptr<platform::tetherlink::TQMessageRequest>, const std::string&,
                               bool) override {}
    void handleIncomingResponse(std::shared_ptr<platform::tetherlink::TQMessageResponse>,
                                const std::string&) override {}
    void handleIncomingApplicationContext(const platform::Data&, const std::string&, const OptionalString&) override {}
    void handleCounterpartDaemonDidStart() override {}
    void handleDaemonClientsInformation(const connectivity::TQDProtoDaemonClientsInformation&) override {}
    void handleIncomingUserInfoTransferProto(const platform::tetherlink::TQDProtoUserInfoTransfer&, const std::string&,
                                             const OptionalString&, const std::string&) override {}
    void handleFirstUnlockState(const platform::Data&) override {}
    void handleFirstUnlockRequest(const platform::Data&) override {}
    void handleFirstUnlockAck(const platform::Data&) override {}
    void handleTwinstartComplicationsStartedWithIdentifier(const std::string&) override {}
    void handleTwinstartComplicationsStartedAck(const connectivity::TQDProtoTwinstartComplicationsStartedAck&,
                                                const std::string&) override {}
    // The harness calls only dispatchProtobuf and spools no file, so there is nothing to unlink
    // here as StoringHandler must.
    void handleIncomingUserInfoURL(const std::string&, const std::string&, const OptionalString&,
                                   const std::string&) override {}
    void handleIncomingFileURL(const std::string&, const std::string&, const OptionalString&, const std::string&,
                               const platform::Dictionary&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The type byte has to exist before data[0] is read; a lone type byte goes on with an empty
    // payload.
    if (size < 1)
        return 0;
    NullHandler handler;
    platform::hop::HOPProtobuf protobuf;
    // The remainder keeps types within 0 to 19, so byte 23 gives type 3 and many inputs share a
    // type.
    protobuf.type = data[0] % 20;
    protobuf.data.assign(data + 1, data + size);
    platform::hop::HOPMessageContext context;
    context.serviceIdentifier = "com.example.phoneapp";
    // No pairing is given here, where the resource harness passes "P1".
    connectivity::TQDIncomingDispatcher::dispatchProtobuf(handler, protobuf, context, std::nullopt);
    return 0;
}
