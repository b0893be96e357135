#pragma once

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/archiver/JXSecureCoding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::tetherlink {

// The reply to a request, under the request's identifier: the reply payload, or the error
// that stands for it.
class TQMessageResponse : public archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "TQMessageResponse";

    static std::shared_ptr<TQMessageResponse> initWithPairingID(std::optional<std::string> pairingID,
                                                                std::string identifier,
                                                                std::optional<Data> data,
                                                                bool dictionaryMessage);

    // Null for an archive without identifier.
    static std::shared_ptr<TQMessageResponse> initWithCoder(archiver::JXKeyedUnarchiver& coder);
    void encodeWithCoder(archiver::JXKeyedArchiver& coder) const override;
    std::string_view classForCoder() const override { return kClassName; }

    // Errors compare by domain and code.
    bool operator==(const TQMessageResponse& other) const;

    std::optional<std::string> pairingID;
    std::string identifier; // of the request it answers
    std::optional<Data> data;
    bool isDictionaryMessage = false;
    std::optional<Error> error;
};

} // namespace platform::tetherlink
