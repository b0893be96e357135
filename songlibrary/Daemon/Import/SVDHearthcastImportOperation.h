#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPImportOperation.h"

namespace songvaultd {

// Source 3: a Hearthcast library. It runs even when cancelled before it starts, and always ends at
// progress 1.
class SVDHearthcastImportOperation : public SVDQTAPImportOperation {
public:
    static constexpr uint64_t kSource = 3;
    static constexpr int kSessionSourceType = 0;

    explicit SVDHearthcastImportOperation(ImportPtr import)
        : SVDQTAPImportOperation(std::move(import)) {}

    uint64_t importSource() const override { return kSource; }
    void main() override;

protected:
    const SourceTraits& traits() const override;
    bool performWithTransaction(const std::shared_ptr<SVDActiveTransaction>& transaction) override;
    ItemRef importItemFromQTAPElement(const Element& element) override;
    ItemRef containerImportItemFromQTAPElement(const Element& element,
                                               std::vector<int64_t> trackIds) override;
};

} // namespace songvaultd
