/*
 * Turns artwork files into .astc files, either directly through convert() or in the background
 * through sendRequest(). A conversion checks the format, decodes the source, encodes the pixels in
 * memory and finally writes the destination, stopping with an error at the first step that fails.
 * Requests sent to the shared service go through one serial queue, so a long conversion delays
 * those behind it.
 */
#include "platform/mediaservices/JTRArtworkService.h"

#include "platform/dispatch/Queue.h"
#include "platform/mediaservices/ArtworkImage.h"
#include "platform/mediaservices/AstcEncoder.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::mediaservices {

namespace {

Error artworkError(JTRArtworkServiceError code, const std::string& description) {
    return Error::withDescription(kJTRArtworkServiceErrorDomain, int64_t(code), description);
}

// Beside the destination, then renamed over it: a reader never sees half a file.
bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the X characters in place, so temporary then holds the real name. Staying
    // in the destination's directory keeps the later rename on one file system.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before anything was written, so the same range is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // write() may accept fewer bytes than asked, and the loop continues from there.
        done += size_t(n);
    }
    // mkstemp creates the file for its owner alone; 0644 lets other users read the result.
    bool ok = done == bytes.size() && ::fchmod(fd, 0644) == 0 && ::close(fd) == 0;
    if (done != bytes.size())
        ::close(fd);
    // rename() replaces an existing destination in one step. If it fails, the temporary file is
    // removed and the old destination stays as it was.
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

JTRArtworkServiceConversionRequest::JTRArtworkServiceConversionRequest(std::string sourcePath,
                                                                       std::string destinationPath,
                                                                       int64_t destinationFormat)
    : source_(std::move(sourcePath)), destination_(std::move(destinationPath)),
      format_(destinationFormat) {}

JTRArtworkService::JTRArtworkService()
    : queue_(dispatch::Queue::serial("com.velbin.mediaservices.artwork")) {}

// The function-local static is initialized once, even when several threads make the first call
// together.
JTRArtworkService& JTRArtworkService::sharedService() {
    // Never destroyed: requests may still run while the process exits.
    static auto* service = new JTRArtworkService();
    return *service;
}

void JTRArtworkService::sendRequest(JTRArtworkServiceConversionRequest request,
                                    Completion completion) {
    // The request and completion are moved into the block, so it owns them after sendRequest()
    // returns.
    queue_->async([request = std::move(request), completion = std::move(completion)] {
        auto error = convert(request);
        // An empty completion is allowed; the result is then dropped.
        if (completion)
            completion(error);
    });
}

// Blocks for the whole decode, encode and write, and uses no service state, so it needs no
// instance. Failures before the write leave the destination untouched.
std::optional<Error> JTRArtworkService::convert(const JTRArtworkServiceConversionRequest& request) {
    // Checked first, so an unknown format costs no file access.
    if (request.destinationFormat() != kJTRArtworkFormatASTC)
        return artworkError(JTRArtworkServiceError::NotConvertible,
                            "unknown destination format " +
                                std::to_string(request.destinationFormat()));
    auto image = ArtworkImage::decodeFile(request.sourcePath());
    if (!image)
        return artworkError(JTRArtworkServiceError::NotConvertible,
                            request.sourcePath() + " is no image that can be converted");
    auto encoded = AstcEncoder::encodeFile(*image);
    if (!encoded)
        return artworkError(JTRArtworkServiceError::NotConvertible,
                            request.sourcePath() + " could not be encoded");
    if (!writeWhole(request.destinationPath(), *encoded))
        return artworkError(JTRArtworkServiceError::DestinationFailed,
                            "cannot write " + request.destinationPath());
    return std::nullopt;
}

} // namespace platform::mediaservices
