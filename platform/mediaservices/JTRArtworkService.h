#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::dispatch {
class Queue;
}

namespace platform::mediaservices {

inline constexpr const char* kJTRArtworkServiceErrorDomain = "JTRArtworkServiceErrorDomain";

enum class JTRArtworkServiceError : int64_t {
    NotConvertible = 1,    // the source is no image this service reads, or the format is unknown
    DestinationFailed = 2, // the destination could not be written
};

// The one destination format there is: ASTC, 4x4 blocks, in a .astc file.
inline constexpr int64_t kJTRArtworkFormatASTC = 2;

// Converts one artwork file into another format. Paths are host paths.
class JTRArtworkServiceConversionRequest {
public:
    JTRArtworkServiceConversionRequest(std::string sourcePath, std::string destinationPath,
                                       int64_t destinationFormat);

    const std::string& sourcePath() const { return source_; }
    const std::string& destinationPath() const { return destination_; }
    int64_t destinationFormat() const { return format_; }

private:
    std::string source_;
    std::string destination_;
    int64_t format_;
};

// The artwork converter: requests run one at a time on a queue of its own, and each
// completion runs there, never on the caller's thread.
class JTRArtworkService {
public:
    static JTRArtworkService& sharedService();

    // The completion gets none on success, else an error of kJTRArtworkServiceErrorDomain.
    using Completion = std::function<void(const std::optional<Error>&)>;
    void sendRequest(JTRArtworkServiceConversionRequest request, Completion completion);

    // The conversion itself, on the calling thread.
    static std::optional<Error> convert(const JTRArtworkServiceConversionRequest& request);

private:
    JTRArtworkService();

    std::shared_ptr<dispatch::Queue> queue_;
};

} // namespace platform::mediaservices
