// The connectivity framework's objects as apps hand them to the daemon: the first byte picks
// the class, the rest is the keyed archive. Any bytes decode to an object or a clean refusal;
// an object that decodes archives to bytes that decode to an equal object.
#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/tetherlink/TQValueCoding.h"

#include <cstdlib>
#include <span>

using namespace platform;
using namespace platform::tetherlink;
namespace pa = platform::archiver;

template <class T> static void check(std::span<const uint8_t> bytes) {
    auto first = pa::JXKeyedUnarchiver::unarchivedObjectOfClass<T>(bytes);
    if (!first || !*first)
        return;
    auto written = pa::JXKeyedArchiver::archivedDataWithRootObject(*first);
    if (!written)
        std::abort();
    auto second = pa::JXKeyedUnarchiver::unarchivedObjectOfClass<T>(*written);
    if (!second || !*second || !(**second == **first))
        std::abort();
    if constexpr (requires { (*first)->userInfo(); })
        (void)(*first)->userInfo();
}

static void checkMessage(std::span<const uint8_t> bytes) {
    using Coding = tube::ValueCoding<TQMessage>;
    auto message = Coding::read(Value(Data(bytes.begin(), bytes.end())));
    if (!message)
        return;
    if (message->request && message->response)
        std::abort();
    auto again = Coding::read(Coding::encode(*message));
    if (!again || bool(again->request) != bool(message->request))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 7) {
    case 0: check<TQMessageRequest>(bytes); break;
    case 1: check<TQMessageResponse>(bytes); break;
    case 2: check<TQSessionState>(bytes); break;
    case 3: check<TQSessionFile>(bytes); break;
    case 4: check<TQSessionFileTransfer>(bytes); break;
    case 5: check<TQSessionUserInfoTransfer>(bytes); break;
    default: checkMessage(bytes); break;
    }
    return 0;
}
