#include "platform/tetherlink/TQMessageRequest.h"

#include "platform/foundation/Uuid.h"
#include "platform/tetherlink/TQCoderFields.h"

namespace platform::tetherlink {

std::shared_ptr<TQMessageRequest> TQMessageRequest::requestWithData(Data data, bool dictionaryMessage,
                                                                    bool expectsResponse) {
    return initWithPairingID(std::nullopt, Uuid::random().string(), std::move(data),
                             dictionaryMessage, expectsResponse);
}

std::shared_ptr<TQMessageRequest>
TQMessageRequest::initWithPairingID(std::optional<std::string> pairingID, std::string identifier,
                                    Data data, bool dictionaryMessage, bool expectsResponse) {
    auto request = std::make_shared<TQMessageRequest>();
    request->pairingID = std::move(pairingID);
    request->identifier = std::move(identifier);
    request->data = std::move(data);
    request->isDictionaryMessage = dictionaryMessage;
    request->expectsResponse = expectsResponse;
    return request;
}

std::shared_ptr<TQMessageRequest> TQMessageRequest::initWithCoder(archiver::JXKeyedUnarchiver& c) {
    auto identifier = coder::decodeString(c, "identifier");
    if (!identifier)
        return nullptr;
    return initWithPairingID(coder::decodeString(c, "pairingID"), std::move(*identifier),
                             coder::decodeData(c, "data").value_or(Data{}),
                             c.decodeBoolForKey("dictionaryMessage"), c.decodeBoolForKey("expectsResponse"));
}

void TQMessageRequest::encodeWithCoder(archiver::JXKeyedArchiver& c) const {
    c.encodeObject(coder::optionalValue(pairingID), "pairingID");
    c.encodeObject(Value(identifier), "identifier");
    c.encodeObject(Value(data), "data");
    c.encodeBool(isDictionaryMessage, "dictionaryMessage");
    c.encodeBool(expectsResponse, "expectsResponse");
}

bool TQMessageRequest::operator==(const TQMessageRequest& o) const {
    return pairingID == o.pairingID && identifier == o.identifier && data == o.data &&
           isDictionaryMessage == o.isDictionaryMessage && expectsResponse == o.expectsResponse;
}

} // namespace platform::tetherlink
