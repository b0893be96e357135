#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/archiver/JXKeyedArchiver.h"
#include "platform/archiver/JXKeyedUnarchiver.h"
#include "platform/archiver/JXSecureCoding.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"

namespace installhelper {

// How and when a container's bundle was installed, and why a placeholder install failed,
// kept as a keyed archive in the container. A copy is a plain copy of the value.
class ZEBundleMetadata : public platform::archiver::JXSecureCoding {
public:
    static constexpr const char* kClassName = "ZEBundleMetadata";
    static bool supportsSecureCoding() { return true; }

    // None and *error when unreadable. A missing file hands the file error through unlogged;
    // an archive without a record answers none and leaves *error alone.
    static std::shared_ptr<ZEBundleMetadata> metadataFromURL(const platform::fs::FileURL& url,
                                                             platform::Error* error);
    bool serializeToURL(const platform::fs::FileURL& url, platform::Error* error) const;

    static std::shared_ptr<ZEBundleMetadata> initWithCoder(platform::archiver::JXKeyedUnarchiver& coder);
    void encodeWithCoder(platform::archiver::JXKeyedArchiver& coder) const override;
    std::string_view classForCoder() const override { return kClassName; }

    bool operator==(const ZEBundleMetadata& other) const;

    std::optional<platform::Date> installDate;
    std::optional<std::string> installBuildVersion;
    uint32_t installType = 0;
    uint32_t placeholderFailureReason = 0;
    std::shared_ptr<const platform::Error> placeholderFailureUnderlyingError;
    uint32_t placeholderFailureUnderlyingErrorSource = 0;
};

} // namespace installhelper
