#include "platform/tetherlink/TQSessionUserInfoTransfer.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/tetherlink/TQCoderFields.h"
#include "platform/tetherlink/TQDProtoUserInfoTransfer.h"
#include "platform/tetherlink/TQError.h"
#include "platform/tetherlink/TQHelpers.h"

namespace platform::tetherlink {

namespace {

// A wire file larger than this is no user-info transfer of ours.
constexpr size_t kMaxWireFileBytes = 64u << 20;

} // namespace

std::shared_ptr<TQSessionUserInfoTransfer>
TQSessionUserInfoTransfer::initWithTranferIdentifier(std::string transferIdentifier,
                                                     std::optional<std::string> complicationTransferIdentifier,
                                                     bool currentComplication) {
    auto transfer = std::make_shared<TQSessionUserInfoTransfer>();
    transfer->transferIdentifier = std::move(transferIdentifier);
    transfer->complicationTransferIdentifier = std::move(complicationTransferIdentifier);
    transfer->currentComplication = currentComplication;
    return transfer;
}

std::shared_ptr<TQSessionUserInfoTransfer>
TQSessionUserInfoTransfer::initWithProtoBufFileURL(const std::string& fileURL, Error* error) {
    auto bytes = readFile(fileURL, kMaxWireFileBytes);
    if (!bytes) {
        setError(error, bytes.error());
        return nullptr;
    }
    auto message = TQDProtoUserInfoTransfer::initWithData(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!message || !message->transferIdentifier()) {
        setError(error, tqErrorWithCode(TQErrorInvalidParameter));
        return nullptr;
    }
    auto transfer = initWithTranferIdentifier(*message->transferIdentifier(), std::nullopt, false);
    if (message->clientData() && !transfer->updateUserInfoData(*message->clientData(), error))
        return nullptr;
    return transfer;
}

bool TQSessionUserInfoTransfer::updateUserInfoData(std::span<const uint8_t> data, Error* error) {
    auto userInfo = TQUserInfoFromData(data);
    if (!userInfo) {
        setError(error, userInfo.error());
        return false;
    }
    userInfoData = Data(data.begin(), data.end());
    return true;
}

std::optional<Dictionary> TQSessionUserInfoTransfer::userInfo() const {
    if (!userInfoData)
        return std::nullopt;
    auto userInfo = TQUserInfoFromData(*userInfoData);
    return userInfo ? std::optional(std::move(*userInfo)) : std::nullopt;
}

Data TQSessionUserInfoTransfer::protobufData() const {
    TQDProtoUserInfoTransfer message;
    message.setVersion(1);
    if (userInfoData)
        message.setClientData(*userInfoData);
    message.setTransferIdentifier(transferIdentifier);
    return message.data();
}

std::shared_ptr<TQSessionUserInfoTransfer>
TQSessionUserInfoTransfer::initWithCoder(archiver::JXKeyedUnarchiver& c) {
    auto identifier = coder::decodeString(c, "transferIdentifier");
    if (!identifier)
        return nullptr;
    auto transfer = initWithTranferIdentifier(std::move(*identifier),
                                              coder::decodeString(c, "complicationTransferIdentifier"),
                                              c.decodeBoolForKey("currentComplication"));
    transfer->userInfoData = coder::decodeData(c, "userInfoData");
    return transfer;
}

void TQSessionUserInfoTransfer::encodeWithCoder(archiver::JXKeyedArchiver& c) const {
    c.encodeObject(Value(transferIdentifier), "transferIdentifier");
    c.encodeObject(coder::optionalValue(complicationTransferIdentifier), "complicationTransferIdentifier");
    c.encodeBool(currentComplication, "currentComplication");
    c.encodeObject(coder::optionalValue(userInfoData), "userInfoData");
}

bool TQSessionUserInfoTransfer::operator==(const TQSessionUserInfoTransfer& o) const {
    return transferIdentifier == o.transferIdentifier &&
           complicationTransferIdentifier == o.complicationTransferIdentifier &&
           currentComplication == o.currentComplication && userInfoData == o.userInfoData;
}

} // namespace platform::tetherlink
