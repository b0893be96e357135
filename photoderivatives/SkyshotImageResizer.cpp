/*
 * Carries out one image request, from two URLs and the options to a file at the destination.
 * resize opens the input, the destination and the image source, then either copies the file with
 * changed metadata or checks the dimensions and passes on to resizeSource. That method picks the
 * cheapest way that still meets the request: a hard link, then the hardware transcode, then the
 * software re-encode. Only the hardware step has a fallback; an error from any other step goes
 * back to the caller.
 */
#include "photoderivatives/SkyshotImageResizer.h"

#include "photoderivatives/SkyshotHardwareResize.h"
#include "photoderivatives/SkyshotLog.h"
#include "photoderivatives/SkyshotServicesError.h"
#include "photoderivatives/SkyshotSoftwareResize.h"
#include "platform/imaging/GXImageKeys.h"
#include "platform/imaging/QIQuince.h"
#include "platform/workspace/RNTypeRegistry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace stillforge {

using platform::Dictionary;
using platform::Error;
namespace imaging = platform::imaging;
namespace workspace = platform::workspace;

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

Error unreadable(const std::string& message) {
    return SkyshotServicesError::make(SkyshotServicesErrorInputUnreadable, message);
}

// Each put fills the first placeholder still in the text. One that finds none changes nothing, so
// b can be left out for a format with a single placeholder.
std::string text(const char* fmt, const std::string& a, const std::string& b = {}) {
    std::string out(fmt);
    auto put = [&out](const std::string& value) {
        size_t at = out.find("%@");
        if (at != std::string::npos)
            out.replace(at, 2, value);
    };
    put(a);
    put(b);
    return out;
}

} // namespace

// The comparison is exact and on the type the image source reports, not on the file's extension,
// so a JPEG under another extension still counts.
bool SkyshotImageResizer::isHardwareType(const std::string& type) {
    return type == workspace::kRNTypeJPEG || type == workspace::kRNTypeHEIC ||
           type == workspace::kRNTypeAVCI || type == workspace::kRNTypeHEIF;
}

// The order of the checks decides which error the client sees: a missing input comes before a
// destination that cannot be opened, and that before an input that is no image.
std::optional<Error> SkyshotImageResizer::resize(const std::string& inputURL,
                                                 const std::string& destinationURL,
                                                 const SkyshotRequestOptions& options) const {
    SkyshotLog::debug("Resizing image at %@ to %@ with maximum pixel count %ld, options: %@",
                      inputURL, destinationURL,
                      long(options.integer(SkyshotServicesOptionMaximumPixelCountKey)),
                      platform::Value(options.dictionary()));
    auto input = roots_.openInput(inputURL);
    if (!input) {
        SkyshotLog::error("Input file does not exist: %@", inputURL);
        return SkyshotServicesError::inputMissing();
    }
    auto destination = roots_.openDestination(destinationURL);
    if (!destination)
        return SkyshotServicesError::make(SkyshotServicesErrorImageWriteFailed);
    // Every temporary goes before the reply.
    auto source = SkyshotServicesUtilities::newImageSource(*input);
    if (!source)
        return unreadable(text("unable to create image source from %@", inputURL));
    // This branch returns before the dimensions are read, so the maximum pixel count has no effect
    // on a passthrough and an image without usable dimensions can still be copied.
    if (options.boolean(SkyshotServicesOptionIsPassthroughConversionKey)) {
        // An unknown extension is only logged; the conversion goes ahead all the same.
        if (SkyshotServicesUtilities::typeHintForExtension(input->file.extension).empty())
            SkyshotLog::error("Unable to get type identifier of image at input URL: %@: %@",
                              inputURL, "no image type for its extension");
        SkyshotLog::debug("Performing pass through conversion");
        auto error = performPassthroughConversion(*input, *destination, source, options);
        if (error)
            SkyshotLog::error("Unable to perform image passthrough conversion for %@: %@", inputURL,
                              *error);
        return error;
    }
    auto properties = source->copyPropertiesAtIndex(
        0, Dictionary{{imaging::kGXImageSourceKeepOriginalProfile, true}});
    if (!properties)
        return unreadable(
            text("invalid image source %@ from image at %@", source->type(), inputURL));
    int32_t width = 0, height = 0;
    SkyshotServicesUtilities::getDimensionsFromImageProperties(*properties, nullptr, &width,
                                                               &height);
    // A zero or negative edge stops here, so resizeSource works only with sizes of at least 1 by
    // 1.
    if (width < 1 || height < 1)
        return unreadable(text("invalid image properties %@ from image at %@",
                               platform::Value(*properties).description(), inputURL));
    return resizeSource(*input, *destination, source, options);
}

std::optional<Error>
SkyshotImageResizer::resizeSource(const SkyshotInput& input, const SkyshotFile& destination,
                                  const std::shared_ptr<imaging::GXImageSource>& source,
                                  const SkyshotRequestOptions& options) const {
    // The result is used without a test because resize has already read the same properties from
    // this source and turned the request away if there were none. Any new caller has to make that
    // check first.
    auto properties = source->copyPropertiesAtIndex(
        0, Dictionary{{imaging::kGXImageSourceKeepOriginalProfile, true}});
    int32_t orientation = 1, width = 0, height = 0;
    SkyshotServicesUtilities::getDimensionsFromImageProperties(*properties, &orientation, &width,
                                                               &height);
    const SkyshotSize inputSize{float(width), float(height)};
    const int64_t maximum = options.integer(SkyshotServicesOptionMaximumPixelCountKey);
    const int64_t colour = options.integer(SkyshotServicesOptionColorOutputKey);
    // The link test and the software path use this target. The hardware path works out its own
    // from the same dimensions and maximum.
    const SkyshotSize target =
        SkyshotServicesUtilities::targetSizeFromInputSize(inputSize, maximum);
    // Baking in an orientation other than upright changes the pixels: never a link.
    const bool changesPixels =
        options.boolean(SkyshotServicesOptionBakeInOrientationKey) && orientation != 1;
    // A link gives back the input's bytes as they are, so anything that would alter them rules it
    // out: a smaller size, a colour conversion, new metadata or a baked-in turn. Extensions are
    // compared without case, so IMG.JPG to out.jpg may link while a.heic to a.jpg is encoded. Hard
    // links cannot cross file systems, and two different roots go to the encoders.
    if (target == inputSize && colour == SkyshotColorOutputKeep &&
        lowered(input.file.extension) == lowered(destination.extension) &&
        !options.requireMetadataChanges() && !changesPixels &&
        input.file.root == destination.root) {
        SkyshotLog::notice("input size is same or smaller than requested maximumPixel, returning "
                           "the input file directly");
        // The outcome of the link is final: if it fails, its error is returned and no encoder is
        // tried.
        return link(input, destination);
    }
    if (isHardwareType(source->type()) && colour == SkyshotColorOutputKeep &&
        canAccelerateDecodeForImageSize(inputSize)) {
        SkyshotLog::debug("Performing hardware resize");
        Error error;
        if (SkyshotHardwareResize::resize(input, destination, maximum, options, transcode_, &error))
            return std::nullopt;
        // The hardware error ends in the log. The software path starts afresh from the open
        // source, and the reply depends on its result alone.
        SkyshotLog::error("Failed to resize image using HW from %@ to %@. Error: %@",
                          input.file.leaf, destination.leaf, error);
    }
    SkyshotLog::debug("Performing software resize");
    Error error;
    if (SkyshotSoftwareResize::resize(source, destination, target, options, &error))
        return std::nullopt;
    SkyshotLog::error("Failed to resize image using SW from %@ to %@ (target size: %f.%f). "
                      "Error: %@",
                      input.file.leaf, destination.leaf, double(target.width),
                      double(target.height), error);
    return error;
}

// The image is not resized here; the file is copied with a new set of properties. Those are the
// input's own with the signature options laid over them, so the order of the first two statements
// matters.
std::optional<Error> SkyshotImageResizer::performPassthroughConversion(
    const SkyshotInput& input, const SkyshotFile& destination,
    const std::shared_ptr<imaging::GXImageSource>& source, const SkyshotRequestOptions& options) {
    // Unreadable properties count as an empty set, and the copy then carries just what the options
    // add.
    Dictionary properties = source->copyPropertiesAtIndex(0).value_or(Dictionary{});
    options.applyCommonMetadataToImageProperties(properties);
    SkyshotLog::debug("Copying image data to URL: %@ with properties: %@", destination.leaf,
                      platform::Value(properties));
    int32_t status = imaging::QIQuinceCopyImageFileWithProperties(
        input.heldPath(), destination.heldPath(), properties, 0);
    if (status == imaging::kQIQuinceStatusOK)
        return std::nullopt;
    SkyshotLog::error("Unable to copy image: %d %@ -> %@", int(status), input.file.leaf,
                      destination.leaf);
    // The library's status is passed on in its own domain, not turned into one of the service's
    // error codes.
    return Error(imaging::JXOSStatusErrorDomain, status);
}

// Both names then refer to one file, so a later write in place through either shows in both. A
// name already present at the destination is not replaced: linkat fails with EEXIST, which is
// returned as a POSIX error. AT_SYMLINK_FOLLOW links what the held path leads to, should that path
// be a symbolic link.
std::optional<Error> SkyshotImageResizer::link(const SkyshotInput& input,
                                               const SkyshotFile& destination) {
    // The file opened and checked, not whatever its name holds by now.
    if (::linkat(AT_FDCWD, input.heldPath().c_str(), destination.folder.fd(),
                 destination.leaf.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return std::nullopt;
    return Error::posix(errno, "linking " + destination.leaf);
}

} // namespace stillforge
