#pragma once

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/archiver/JXSecureCoding.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::tetherlink {

// A message from one app to its counterpart: the app's encoded payload, whether it holds an
// encoded dictionary rather than raw data, and whether the sender waits for a reply. The
// identifier names it to its send result and to the reply.
class TQMessageRequest : public archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "TQMessageRequest";

    // A new request under a fresh identifier.
    static std::shared_ptr<TQMessageRequest> requestWithData(Data data, bool dictionaryMessage,
                                                             bool expectsResponse);
    static std::shared_ptr<TQMessageRequest> initWithPairingID(std::optional<std::string> pairingID,
                                                               std::string identifier, Data data,
                                                               bool dictionaryMessage,
                                                               bool expectsResponse);

    // Null for an archive without identifier.
    static std::shared_ptr<TQMessageRequest> initWithCoder(archiver::JXKeyedUnarchiver& coder);
    void encodeWithCoder(archiver::JXKeyedArchiver& coder) const override;
    std::string_view classForCoder() const override { return kClassName; }

    bool operator==(const TQMessageRequest& other) const;

    std::optional<std::string> pairingID;
    std::string identifier;
    Data data;
    bool isDictionaryMessage = false;
    bool expectsResponse = false;
};

} // namespace platform::tetherlink
