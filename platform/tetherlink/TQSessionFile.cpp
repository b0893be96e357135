#include "platform/tetherlink/TQSessionFile.h"

#include "platform/tetherlink/TQCoderFields.h"
#include "platform/tetherlink/TQHelpers.h"

namespace platform::tetherlink {

std::shared_ptr<TQSessionFile> TQSessionFile::initWithIdentifier(std::string identifier,
                                                                  std::optional<std::string> relativePath) {
    auto file = std::make_shared<TQSessionFile>();
    file->identifier = std::move(identifier);
    file->relativePath = std::move(relativePath);
    return file;
}

std::shared_ptr<TQSessionFile> TQSessionFile::initWithFileURL(std::string identifier, std::string fileURL) {
    auto file = initWithIdentifier(std::move(identifier), std::nullopt);
    file->fileURL = std::move(fileURL);
    return file;
}

bool TQSessionFile::updateUserInfoData(std::span<const uint8_t> data, Error* error) {
    auto userInfo = TQUserInfoFromData(data);
    if (!userInfo) {
        setError(error, userInfo.error());
        return false;
    }
    userInfoData = Data(data.begin(), data.end());
    return true;
}

std::optional<Dictionary> TQSessionFile::userInfo() const {
    if (!userInfoData)
        return std::nullopt;
    auto userInfo = TQUserInfoFromData(*userInfoData);
    return userInfo ? std::optional(std::move(*userInfo)) : std::nullopt;
}

std::shared_ptr<TQSessionFile> TQSessionFile::initWithCoder(archiver::JXKeyedUnarchiver& c) {
    auto identifier = coder::decodeString(c, "identifier");
    if (!identifier)
        return nullptr;
    auto file = initWithIdentifier(std::move(*identifier), coder::decodeString(c, "relativePath"));
    file->fileURL = coder::decodeString(c, "fileURL");
    file->userInfoData = coder::decodeData(c, "userInfoData");
    return file;
}

void TQSessionFile::encodeWithCoder(archiver::JXKeyedArchiver& c) const {
    c.encodeObject(Value(identifier), "identifier");
    c.encodeObject(coder::optionalValue(relativePath), "relativePath");
    c.encodeObject(coder::optionalValue(fileURL), "fileURL");
    c.encodeObject(coder::optionalValue(userInfoData), "userInfoData");
}

bool TQSessionFile::operator==(const TQSessionFile& o) const {
    return identifier == o.identifier && relativePath == o.relativePath && fileURL == o.fileURL &&
           userInfoData == o.userInfoData;
}

} // namespace platform::tetherlink
