#pragma once

#include "platform/foundation/Value.h"
#include "platform/imaging/GXImageSource.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::imaging {

// Encodes one image taken from a source, as JPEG, into a file or into memory. The options
// dictionary of addImageFromSource is the image's properties (written back as metadata) with
// the kGXImageDestination… options among them.
class GXImageDestination {
public:
    // Null for a type other than JPEG or a count other than 1. The file is written when the
    // destination is finalised, replacing what is there.
    static std::shared_ptr<GXImageDestination> createWithURL(const std::string& path,
                                                             const std::string& type, size_t count);
    // Into memory: data() after finalize(). A caller that must write the file itself (beneath
    // a folder descriptor, say) takes this one.
    static std::shared_ptr<GXImageDestination> createWithData(const std::string& type,
                                                              size_t count);

    // Without options the image is encoded as decoded, at the default quality, with its own
    // metadata.
    void addImageFromSource(std::shared_ptr<GXImageSource> source, size_t index,
                            const std::optional<Dictionary>& options);
    // Decodes, scales, converts and encodes; false when anything fails (nothing is written).
    bool finalize();

    const std::string& data() const { return encoded_; }

    explicit GXImageDestination(std::optional<std::string> path) : path_(std::move(path)) {}

private:
    std::string encode();

    std::optional<std::string> path_;
    std::shared_ptr<GXImageSource> source_;
    std::optional<Dictionary> options_;
    std::string encoded_;
    bool finalized_ = false;
};

} // namespace platform::imaging
