#pragma once

#include <memory>

#include "platform/extractor/ExtractionStream.h"
#include "platform/foundation/Value.h"

namespace platform::extractor {
class FQExtractor;
}

namespace platform::assets {

// What an asset download streams its archive into: the streaming extractor itself, or an
// object of the caller's (an install coordinator's transfer) that feeds one.
class KXStreamingExtractor {
public:
    virtual ~KXStreamingExtractor() = default;
    // Each completion runs exactly once.
    virtual void supplyBytes(Data bytes, extractor::SupplyCompletion completion) = 0;
    virtual void finishStreamWithCompletionBlock(extractor::FinishCompletion completion) = 0;

    // The streaming extractor seen through this interface; null stays null.
    static std::shared_ptr<KXStreamingExtractor> wrap(std::shared_ptr<extractor::FQExtractor> extractor);
};

} // namespace platform::assets
