#pragma once

#include "photoderivatives/SkyshotAllowedRoots.h"
#include "photoderivatives/SkyshotVideoReply.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/JXProgress.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace stillforge {

// Animated GIFs made of videos, one at a time for the whole service on one serial queue. The
// returned progress counts in 2^63 - 1 units; cancelling it stops the conversion.
class SkyshotAnimatedImageGenerator {
public:
    static constexpr int64_t kProgressUnits = std::numeric_limits<int64_t>::max();
    static constexpr const char* kQueueLabel =
        "com.velbin.photos.skyshotderivativegenerator.gifgeneration";

    static std::shared_ptr<platform::dispatch::Queue> gifGenerationQueue();
    // The completed units of a fraction, held within 0 and the total.
    static int64_t unitsForFraction(double fraction);

    explicit SkyshotAnimatedImageGenerator(std::shared_ptr<const SkyshotAllowedRoots> roots)
        : roots_(std::move(roots)) {}

    std::shared_ptr<platform::JXProgress> generate(const std::string& inputURL,
                                                   const std::string& destinationURL,
                                                   SkyshotVideoReply reply) const;

private:
    std::shared_ptr<const SkyshotAllowedRoots> roots_;
};

} // namespace stillforge
