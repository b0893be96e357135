// Upcall messages over arbitrary bytes: the message checks and the request reader must
// answer every input with a return code, reading only what came.
#include "containers/upcall/QRVPackBuffer.h"
#include "containers/upcall/QRVUpcallMessage.h"
#include "containers/upcall/QRVUpcallRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace crated;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes are the message and trailer as the transport hands them over; the rest
    // is the out-of-line data.
    const size_t head =
        size < kQRVUpcallMessageWithTrailerSize ? size : kQRVUpcallMessageWithTrailerSize;
    QRVUpcallRequestMessage request;
    request.header.assign(data, data + head);
    request.outOfLine.assign(data + head, data + size);
    QRVUpcallReplyMessage reply;
    int32_t parsed = -1;
    const bool handled = QRVUpcallDemux(
        request, &reply, [&](std::span<const uint8_t> requestData, std::vector<uint8_t>* out) {
            QRVUpcallRequest parsedRequest;
            std::string failure;
            parsed = QRVUpcallRequest::parse(requestData, &parsedRequest, &failure);
            if (parsed == 0)
                out->assign(requestData.begin(), requestData.end());
            return parsed;
        });
    if (handled && reply.header.size() != kQRVUpcallMessageSize &&
        reply.header.size() != kQRVUpcallErrorReplySize)
        std::abort();
    if (parsed == 0 && reply.outOfLine.size() != request.outOfLine.size())
        std::abort();
    return 0;
}
