/*
 * Declares the operation that selects the match variants of track and playlist items while
 * SVDQTAPImportOperation keeps control of the import.
 */
#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPImportOperation.h"

namespace songvaultd {

// Source 2: the matched cloud library.
class SVDPairwiseImportOperation : public SVDQTAPImportOperation {
public:
    // Reported by importSource(), whereas kSessionSourceType is passed to performPayloadImport;
    // the two are separate settings that happen to share a value.
    static constexpr uint64_t kSource = 2;
    static constexpr int kSessionSourceType = 2;

    // Takes over the import pointer and hands it to the base class.
    explicit SVDPairwiseImportOperation(ImportPtr import)
        : SVDQTAPImportOperation(std::move(import)) {}

    uint64_t importSource() const override { return kSource; }

protected:
    const SourceTraits& traits() const override;
    bool performWithTransaction(const std::shared_ptr<SVDActiveTransaction>& transaction) override;
    ItemRef importItemFromQTAPElement(const Element& element) override;
    ItemRef containerImportItemFromQTAPElement(const Element& element,
                                               std::vector<int64_t> trackIds) override;
};

} // namespace songvaultd
