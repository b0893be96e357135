#include "platform/tetherlink/TQMessageResponse.h"

#include "platform/tetherlink/TQCoderFields.h"

namespace platform::tetherlink {

namespace {

bool sameError(const std::optional<Error>& a, const std::optional<Error>& b) {
    if (!a || !b)
        return !a && !b;
    return a->domain() == b->domain() && a->code() == b->code();
}

} // namespace

std::shared_ptr<TQMessageResponse>
TQMessageResponse::initWithPairingID(std::optional<std::string> pairingID, std::string identifier,
                                     std::optional<Data> data, bool dictionaryMessage) {
    auto response = std::make_shared<TQMessageResponse>();
    response->pairingID = std::move(pairingID);
    response->identifier = std::move(identifier);
    response->data = std::move(data);
    response->isDictionaryMessage = dictionaryMessage;
    return response;
}

std::shared_ptr<TQMessageResponse> TQMessageResponse::initWithCoder(archiver::JXKeyedUnarchiver& c) {
    auto identifier = coder::decodeString(c, "identifier");
    if (!identifier)
        return nullptr;
    auto response = initWithPairingID(coder::decodeString(c, "pairingID"), std::move(*identifier),
                                      coder::decodeData(c, "data"), c.decodeBoolForKey("dictionaryMessage"));
    if (auto error = c.decodeObjectOfClass(archiver::kJXError, "error").error())
        response->error = *error;
    return response;
}

void TQMessageResponse::encodeWithCoder(archiver::JXKeyedArchiver& c) const {
    c.encodeObject(coder::optionalValue(pairingID), "pairingID");
    c.encodeObject(Value(identifier), "identifier");
    c.encodeObject(coder::optionalValue(data), "data");
    c.encodeBool(isDictionaryMessage, "dictionaryMessage");
    if (error)
        c.encodeObject(*error, "error");
}

bool TQMessageResponse::operator==(const TQMessageResponse& o) const {
    return pairingID == o.pairingID && identifier == o.identifier && data == o.data &&
           isDictionaryMessage == o.isDictionaryMessage && sameError(error, o.error);
}

} // namespace platform::tetherlink
