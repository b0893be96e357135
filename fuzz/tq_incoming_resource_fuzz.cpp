// What the phone sends the connectivity daemon as resources (a user-info file, a file with its
// metadata) and as user-info transfer messages, stored into an app's data container the way
// the daemon stores them. Each input starts from an empty container; whatever the bytes, a
// store ends Stored, Duplicate, Refused or Failed, and leaves the spooled file behind it
// removed, as the daemon does.
#include "connectivity/daemon/TQDContentStore.h"
#include "connectivity/daemon/TQDIncomingDispatcher.h"
#include "connectivity/protobuf/TQDPayloadSendType.h"
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using platform::tetherlink::TQContentIndex;

std::string scratch() {
    static const std::string made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tq_incoming_resource_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return made;
}

// The daemon's side of the resources: into one app's container, for one pairing.
class StoringHandler : public connectivity::TQDIncomingHandler {
public:
    explicit StoringHandler(const std::string& container)
        : store_(container, "P1"), files_(container, "Library/Index/files"),
          userInfo_(container, "Library/Index/userinfo") {}

    void handleIncomingUserInfoURL(const std::string& url, const std::string&,
                                   const OptionalString&, const std::string& sendID) override {
        store_.storeUserInfo(url, sendID, &userInfo_);
        ::unlink(url.c_str());
    }
    void handleIncomingFileURL(const std::string& url, const std::string&, const OptionalString&,
                               const std::string& sendID,
                               const platform::Dictionary& metadata) override {
        std::optional<platform::Data> userInfo;
        if (auto u = metadata.find("u"); u != metadata.end() && u->second.isData())
            userInfo = u->second.asData();
        store_.storeFile(url, sendID, userInfo, &files_);
        ::unlink(url.c_str());
    }
    void
    handleIncomingUserInfoTransferProto(const platform::tetherlink::TQDProtoUserInfoTransfer& proto,
                                        const std::string&, const OptionalString&,
                                        const std::string& sendID) override {
        auto transfer = platform::tetherlink::TQSessionUserInfoTransfer::initWithTranferIdentifier(
            proto.transferIdentifier() ? *proto.transferIdentifier() : std::string(), sendID, true);
        platform::Error error;
        if (proto.clientData())
            transfer->updateUserInfoData(*proto.clientData(), &error);
        store_.storeComplicationUserInfo(*transfer, &userInfo_);
        store_.currentComplicationUserInfoPath();
    }

    void handleIncomingRequest(std::shared_ptr<platform::tetherlink::TQMessageRequest>,
                               const std::string&, bool) override {}
    void handleIncomingResponse(std::shared_ptr<platform::tetherlink::TQMessageResponse>,
                                const std::string&) override {}
    void handleIncomingApplicationContext(const platform::Data&, const std::string&,
                                          const OptionalString&) override {}
    void handleCounterpartDaemonDidStart() override {}
    void
    handleDaemonClientsInformation(const connectivity::TQDProtoDaemonClientsInformation&) override {
    }
    void handleFirstUnlockState(const platform::Data&) override {}
    void handleFirstUnlockRequest(const platform::Data&) override {}
    void handleFirstUnlockAck(const platform::Data&) override {}
    void handleTwinstartComplicationsStartedWithIdentifier(const std::string&) override {}
    void handleTwinstartComplicationsStartedAck(
        const connectivity::TQDProtoTwinstartComplicationsStartedAck&,
        const std::string&) override {}

private:
    connectivity::TQDContentStore store_;
    TQContentIndex files_;
    TQContentIndex userInfo_;
};

// Send identifiers: two valid ones, so that a second delivery is a duplicate, and one that
// names a path.
constexpr const char* kSendIDs[] = {"0B6F5C2E-1D3A-4E5F-8A9B-0C1D2E3F4A5B",
                                    "7E1D2C3B-4A59-4867-9F0E-1D2C3B4A5968", "../../escape"};

} // namespace

// Records: a byte (its low two bits: a resource, a user-info transfer message, or a resource
// whose metadata the record's bytes are; the next two bits: the send identifier), a two-byte
// length and the bytes (the resource's file, the message, or the metadata's property list
// followed by nothing: the file is then the record's bytes too).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string container = scratch() + "/container";
    std::filesystem::remove_all(container);
    std::filesystem::create_directories(container);
    StoringHandler handler(container);
    platform::hop::HOPMessageContext context;
    context.serviceIdentifier = "com.example.phoneapp";
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t op = data[at];
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = std::min(length, size - at);
        const platform::Data bytes(data + at, data + at + length);
        at += length;
        context.outgoingResponseIdentifier = kSendIDs[(op >> 2) % 3];
        if ((op & 3) == 1) {
            platform::hop::HOPProtobuf message;
            message.type = uint16_t(connectivity::TQDPayloadSendType::UserInfoComplication);
            message.data = bytes;
            connectivity::TQDIncomingDispatcher::dispatchProtobuf(handler, message, context, "P1");
            continue;
        }
        const std::string spooled = scratch() + "/spooled-resource";
        std::ofstream(spooled, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        platform::Dictionary metadata{{"t", int64_t(op & 1 ? 1 : 2)}};
        if ((op & 3) == 2)
            if (auto read = platform::readPropertyList(bytes); read.ok() && read->isDictionary())
                metadata = read->asDictionary();
        connectivity::TQDIncomingDispatcher::dispatchResource(handler, spooled, metadata, context,
                                                              "P1");
        if (std::filesystem::exists(spooled))
            std::abort();
    }
    return 0;
}
