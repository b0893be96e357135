#pragma once

#include "songlibrary/Daemon/Import/SVDImportOperation.h"

namespace songvaultd {

// Source 4: ten half-second steps in one transaction, reporting 0.0 to 0.9; committed when
// left alone, rolled back when cancelled.
class SVDTestImportOperation : public SVDImportOperation {
public:
    static constexpr uint64_t kSource = 4;

    explicit SVDTestImportOperation(ImportPtr import) : SVDImportOperation(std::move(import)) {}
    uint64_t importSource() const override { return kSource; }
    void main() override;
};

} // namespace songvaultd
