#pragma once

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/archiver/JXSecureCoding.h"
#include "platform/tetherlink/TQSessionFile.h"

#include <memory>
#include <string>

namespace platform::tetherlink {

// A file the app sends, under the transfer identifier that its result comes back with.
class TQSessionFileTransfer : public archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "TQSessionFileTransfer";

    static std::shared_ptr<TQSessionFileTransfer> initWithFile(std::shared_ptr<TQSessionFile> file,
                                                               std::string transferIdentifier);

    // Null for an archive without file or transfer identifier.
    static std::shared_ptr<TQSessionFileTransfer> initWithCoder(archiver::JXKeyedUnarchiver& coder);
    void encodeWithCoder(archiver::JXKeyedArchiver& coder) const override;
    std::string_view classForCoder() const override { return kClassName; }

    bool operator==(const TQSessionFileTransfer& other) const;

    std::shared_ptr<TQSessionFile> file;
    std::string transferIdentifier;
};

} // namespace platform::tetherlink
