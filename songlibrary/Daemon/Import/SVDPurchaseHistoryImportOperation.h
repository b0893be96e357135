#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPImportOperation.h"

namespace songvaultd {

// Source 1: the account's purchase history; the library hears of the change once it is committed.
class SVDPurchaseHistoryImportOperation : public SVDQTAPImportOperation {
public:
    static constexpr uint64_t kSource = 1;
    static constexpr int kSessionSourceType = 4;

    explicit SVDPurchaseHistoryImportOperation(ImportPtr import)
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
