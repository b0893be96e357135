/*
 * Copies an image file with new metadata by loading it whole, rewriting the metadata in memory and
 * writing the result out. The argument, type and rewrite checks all return before the output is
 * touched.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/GXImageMetadata.h"
#include "platform/imaging/GXImageSource.h"
#include "platform/imaging/QIQuince.h"
#include "platform/workspace/RNTypeRegistry.h"

namespace platform::imaging {

using namespace platform::workspace;

int32_t QIQuinceCopyImageFileWithProperties(const std::string& inputURL,
                                            const std::string& outputURL,
                                            const Dictionary& properties, uint32_t flags) {
    if (flags != 0 || outputURL.empty())
        return kQIQuinceStatusBadArgument;
    // The input is fully read and closed before the write, so both paths may name the same file.
    auto source = GXImageSource::createWithURL(inputURL);
    if (!source)
        return kQIQuinceStatusUnreadable;
    // Only containers whose metadata can be rewritten without touching the image data.
    const std::string& type = source->type();
    if (type != kRNTypeJPEG && type != kRNTypePNG && type != kRNTypeTIFF)
        return kQIQuinceStatusUnsupportedFormat;
    // The source's bytes are shared and const, so rewrite gets its own copy to edit.
    std::string bytes = *source->bytes();
    if (!GXImageMetadata::rewrite(bytes, properties, {}))
        return kQIQuinceStatusDecodeFailed;
    return writeFileAtomically(outputURL, bytes).ok() ? kQIQuinceStatusOK
                                                      : kQIQuinceStatusWriteFailed;
}

} // namespace platform::imaging
