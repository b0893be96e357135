#include "platform/assets/KXStreamingExtractor.h"

#include "platform/extractor/FQExtractor.h"

namespace platform::assets {

namespace {

class WrappedExtractor final : public KXStreamingExtractor {
public:
    explicit WrappedExtractor(std::shared_ptr<extractor::FQExtractor> extractor)
        : extractor_(std::move(extractor)) {}

    void supplyBytes(Data bytes, extractor::SupplyCompletion completion) override {
        extractor_->supplyBytes(std::move(bytes), std::move(completion));
    }
    void finishStreamWithCompletionBlock(extractor::FinishCompletion completion) override {
        extractor_->finishStreamWithCompletionBlock(std::move(completion));
    }

private:
    std::shared_ptr<extractor::FQExtractor> extractor_;
};

} // namespace

std::shared_ptr<KXStreamingExtractor>
KXStreamingExtractor::wrap(std::shared_ptr<extractor::FQExtractor> extractor) {
    if (!extractor)
        return nullptr;
    return std::make_shared<WrappedExtractor>(std::move(extractor));
}

} // namespace platform::assets
