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

// A user-info transfer: the app's user info under its transfer identifier. A complication's
// current user info also keeps the identifier it was sent under and is marked current.
// Between the devices it travels as a TQDProtoUserInfoTransfer (protobufData).
class TQSessionUserInfoTransfer : public archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "TQSessionUserInfoTransfer";

    static std::shared_ptr<TQSessionUserInfoTransfer>
    initWithTranferIdentifier(std::string transferIdentifier,
                              std::optional<std::string> complicationTransferIdentifier,
                              bool currentComplication);
    // From a file holding protobufData; null (and *error) when the file cannot be read, does
    // not parse, has no transfer identifier or carries user info that does not decode.
    static std::shared_ptr<TQSessionUserInfoTransfer> initWithProtoBufFileURL(const std::string& fileURL,
                                                                              Error* error);

    // Takes the user info's encoded form; false (and *error) when it does not decode as one,
    // and the transfer keeps what it had.
    bool updateUserInfoData(std::span<const uint8_t> data, Error* error);
    std::optional<Dictionary> userInfo() const;
    void setTransferIdentifier(std::string identifier) { transferIdentifier = std::move(identifier); }

    // The wire message: version 1, the user info data, the transfer identifier.
    Data protobufData() const;

    // Null for an archive without transfer identifier.
    static std::shared_ptr<TQSessionUserInfoTransfer> initWithCoder(archiver::JXKeyedUnarchiver& coder);
    void encodeWithCoder(archiver::JXKeyedArchiver& coder) const override;
    std::string_view classForCoder() const override { return kClassName; }

    bool operator==(const TQSessionUserInfoTransfer& other) const;

    std::string transferIdentifier;
    std::optional<std::string> complicationTransferIdentifier;
    bool currentComplication = false;
    std::optional<Data> userInfoData;
};

} // namespace platform::tetherlink
