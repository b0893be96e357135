/*
 * Offers one public entry for an image request, resize, with the private steps it hands over to.
 * resize does the opening and checking, performPassthroughConversion or resizeSource finishes the
 * work, and link is the shortcut resizeSource takes. An object holds just the allowed roots and
 * the transcode callback, and a request changes neither.
 */
#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotRequestOptions.h"
#include "photoderivatives/SkyshotServicesUtilities.h"
#include "photoderivatives/SkyshotTranscoder.h"
#include "platform/foundation/Error.h"
#include "platform/imaging/GXImageSource.h"

#include <optional>
#include <string>

namespace stillforge {

// One resize request: an error for a missing or unreadable input, a metadata-only copy, a
// hard link when nothing would change, the hardware transcode, else the software re-encode.
class SkyshotImageResizer {
public:
    // The callback can be replaced by the caller; by default it is the library's transcode.
    explicit SkyshotImageResizer(
        const SkyshotAllowedRoots& roots,
        SkyshotTranscoder::Transcode transcode = SkyshotTranscoder::library())
        : roots_(roots), transcode_(std::move(transcode)) {}

    // Null on success.
    std::optional<platform::Error> resize(const std::string& inputURL,
                                          const std::string& destinationURL,
                                          const SkyshotRequestOptions& options) const;

    // Every size is accepted, so the image type and the colour option alone decide whether the
    // hardware is tried.
    static bool canAccelerateDecodeForImageSize(SkyshotSize) { return true; }
    static bool isHardwareType(const std::string& type);

private:
    // Expects a source whose properties can be read and whose edges are at least 1, as resize has
    // checked.
    std::optional<platform::Error>
    resizeSource(const SkyshotInput& input, const SkyshotFile& destination,
                 const std::shared_ptr<platform::imaging::GXImageSource>& source,
                 const SkyshotRequestOptions& options) const;
    static std::optional<platform::Error>
    performPassthroughConversion(const SkyshotInput& input, const SkyshotFile& destination,
                                 const std::shared_ptr<platform::imaging::GXImageSource>& source,
                                 const SkyshotRequestOptions& options);
    static std::optional<platform::Error> link(const SkyshotInput& input,
                                               const SkyshotFile& destination);

    // Held by reference: the roots must outlive this object.
    const SkyshotAllowedRoots& roots_;
    SkyshotTranscoder::Transcode transcode_;
};

} // namespace stillforge
