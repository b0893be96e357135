#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/SVParsedSmartInfo.h"
#include "songlibrary/Daemon/Import/SVDQTAPImportItem.h"

#include <optional>
#include <vector>

namespace songvaultd {

// A playlist entry: its kind ('aePK'), its smart settings from the 'aePD' property list, its
// seed track and its track list.
class SVDQTAPContainerImportItem : public SVDQTAPImportItem {
public:
    SVDQTAPContainerImportItem(Element element, std::vector<int64_t> trackIds);

    bool isValid() override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;

    int32_t containerKind() const { return kind_; }
    int64_t seedTrackId() const { return seedTrackId_; }
    const std::vector<int64_t>& trackIds() const { return trackIds_; }

protected:
    // The description's text up to the name, for the subclasses' own prefixes.
    std::string describe(const char* prefix, bool withGlobalId) const;

private:
    void readProperties();
    void readSeedListing();
    bool hasSmartCriteria() const { return kind_ == 2 && smartCriteria_.has_value(); }

    std::optional<platform::Value> properties_;
    platform::medialib::SVParsedSmartInfo smartInfo_;
    bool smartInfoPresent_ = false;
    std::optional<platform::Data> smartCriteria_;
    std::vector<int64_t> trackIds_;
    int32_t kind_ = 0;
    int64_t seedTrackId_ = 0;
};

} // namespace songvaultd
