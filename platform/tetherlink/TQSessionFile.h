#pragma once

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/archiver/JXSecureCoding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::tetherlink {

// A file that passes between the apps: received ones are kept under the data container
// (relativePath), sent ones name the app's own file (fileURL); either may carry the user info
// that came with it.
class TQSessionFile : public archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "TQSessionFile";

    static std::shared_ptr<TQSessionFile> initWithIdentifier(std::string identifier,
                                                             std::optional<std::string> relativePath);
    // A file of the app to send.
    static std::shared_ptr<TQSessionFile> initWithFileURL(std::string identifier, std::string fileURL);

    // Takes the user info's encoded form; false (and *error) when it does not decode as one,
    // and the file keeps what it had.
    bool updateUserInfoData(std::span<const uint8_t> data, Error* error);
    std::optional<Dictionary> userInfo() const;

    // Null for an archive without identifier.
    static std::shared_ptr<TQSessionFile> initWithCoder(archiver::JXKeyedUnarchiver& coder);
    void encodeWithCoder(archiver::JXKeyedArchiver& coder) const override;
    std::string_view classForCoder() const override { return kClassName; }

    bool operator==(const TQSessionFile& other) const;

    std::string identifier;
    std::optional<std::string> relativePath;
    std::optional<std::string> fileURL;
    std::optional<Data> userInfoData;
};

} // namespace platform::tetherlink
