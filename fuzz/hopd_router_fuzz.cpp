// What phones say to hopd: each input is a fresh hopd (its pairings and spool emptied) that
// hears a run of decoded link frames from up to four phone connections, and their closing,
// as its link would hand them over. Every frame kind reaches its handler: hello, switch,
// unpair, send, ack, resource, chunk, and the stream frames a link may not carry.
#include "fuzz/HOPFuzzIdentity.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPLinkFrame.h"
#include "platform/hop/daemon/HOPLinkServer.h"
#include "platform/hop/daemon/HOPRouter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace platform;

namespace {

const std::string& fuzzDeviceRoot() {
    static const std::string root = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hopd_router_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()) || !createFreshDeviceRoot(pattern + "/root"))
            std::abort();
        setDeviceRoot(pattern + "/root");
        return pattern + "/root";
    }();
    return root;
}

// hopd's own folders, empty: nothing an earlier input left is read again.
void freshState() {
    std::error_code ec;
    const std::string hop = DevicePath("/private/var/hop");
    std::filesystem::remove_all(hop, ec);
    std::filesystem::create_directories(DevicePath(hop::kHOPSpoolDirectory), ec);
    std::filesystem::create_directories(DevicePath(hop::kHOPPairingStoreDirectory), ec);
}

} // namespace

// Records: a byte (the phone in its low two bits; the high bit: that phone's connection
// closes), then for a frame a two-byte length and the frame's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzzDeviceRoot();
    freshState();
    auto queue = dispatch::Queue::serial("hopd.fuzz");
    auto router = std::make_shared<hopd::HOPRouter>(queue);
    // A link that listens nowhere: sends to the phone fail, closes are nothing.
    auto link =
        std::make_shared<hopd::HOPLinkServer>(hopd::HOPLinkServer::Handlers{}, fuzzWatchIdentity());
    router->setLink(link);
    router->sweepSpool();
    for (size_t at = 0; at < size;) {
        const uint8_t op = data[at++];
        const uint64_t phone = 1 + (op & 3);
        if (op & 0x80) {
            router->phoneClosed(phone);
            continue;
        }
        if (size - at < 2)
            break;
        size_t length = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
        length = std::min(length, size - at);
        auto frame = hop::decodeLinkFrame({data + at, length});
        at += length;
        if (frame.ok())
            router->phoneFrame(phone, std::move(*frame));
    }
    for (uint64_t phone = 1; phone <= 4; ++phone)
        router->phoneClosed(phone);
    queue->sync([] {});
    return 0;
}
