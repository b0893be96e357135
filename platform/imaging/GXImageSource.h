#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::imaging {

// An image file read into memory (within the decode limits), with what its bytes say it is.
// Making one reads and identifies; the properties are parsed when first asked for.
class GXImageSource {
public:
    // Null when the file cannot be read, is empty or too large, or is no image we read. The
    // options may carry kGXImageSourceTypeIdentifierHint: the content decides the type, the
    // hint only names what the caller expected.
    static std::shared_ptr<GXImageSource> createWithURL(const std::string& path,
                                                        const Dictionary& options = {});
    // The same over a descriptor the caller opened (and still owns), read from its start.
    static std::shared_ptr<GXImageSource> createWithDescriptor(int fd,
                                                               const Dictionary& options = {});
    static std::shared_ptr<GXImageSource> createWithData(std::string bytes,
                                                         const Dictionary& options = {});

    // The type identifier of the content ("public.jpeg" …).
    const std::string& type() const { return type_; }
    // The type hint the source was made with, "" when none.
    const std::string& typeHint() const { return hint_; }
    size_t count() const { return 1; }
    // Image `index`'s properties, or nothing when its header cannot be read or breaks a decode
    // limit. kGXImageSourceKeepOriginalProfile adds the image's own colour profile.
    std::optional<Dictionary> copyPropertiesAtIndex(size_t index,
                                                    const Dictionary& options = {}) const;

    const std::shared_ptr<const std::string>& bytes() const { return bytes_; }

    GXImageSource(std::shared_ptr<const std::string> bytes, std::string type, std::string hint);

private:
    struct Header {
        Dictionary properties; // without the profile
        std::string profile;
    };
    const std::optional<Header>& header() const;

    std::shared_ptr<const std::string> bytes_;
    std::string type_;
    std::string hint_;
    mutable std::once_flag headerOnce_;
    mutable std::optional<Header> header_;
};

} // namespace platform::imaging
