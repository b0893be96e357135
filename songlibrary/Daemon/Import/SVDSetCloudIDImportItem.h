#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/SV3ImportItem.h"

#include <cstdint>

namespace songvaultd {

// One entry of a cloud-id mapping: an entity found by its persistent id and the one cloud
// id it gets. Valid with a persistent id and a cloud id above 0.
class SVDSetCloudIDImportItem : public platform::medialib::SV3ImportItem {
public:
    explicit SVDSetCloudIDImportItem(platform::Dictionary mapping);
    ~SVDSetCloudIDImportItem() override;

    bool isValid() override;

    const platform::Dictionary& mapping() const { return mapping_; }
    int64_t cloudID() const { return cloudID_; }

protected:
    void setCloudID(int64_t cloudID) { cloudID_ = cloudID; }
    // The entry's 64-bit number under the name; 0 when it is none.
    int64_t number(const char* name) const;
    // The class's opening, the address, the persistent id and the cloud id.
    std::string describe(const char* opening) const;

private:
    const platform::Dictionary mapping_;
    int64_t cloudID_ = 0;
};

} // namespace songvaultd
