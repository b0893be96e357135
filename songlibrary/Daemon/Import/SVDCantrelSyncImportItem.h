#pragma once

#include "platform/foundation/Value.h"
#include "platform/medialib/SV3ImportItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace songvaultd {

// What every item of a desktop sync shares: its operation dictionary and the desktop's pid,
// which the library keeps as the sync id. Every typed answer comes from one lookup of a
// property-list value by key, which each item class replaces.
class SVDCantrelSyncImportItem : public platform::medialib::SV3ImportItem {
public:
    explicit SVDCantrelSyncImportItem(platform::Dictionary operation);
    ~SVDCantrelSyncImportItem() override;

    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    float getFloatValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;

    // The value of a key; null for none. Here only the sync id is known.
    virtual platform::Value foundationValue(platform::medialib::SVImportPropertyKey key) const;

    const platform::Dictionary& operation() const { return operation_; }
    int64_t pid() const { return pid_; }
    // The operation's "operation", "" when it is no string.
    std::string kind() const;

protected:
    // The opening of a description: the class's text and the address.
    std::string opening() const;

private:
    const platform::Dictionary operation_;
    const int64_t pid_;
};

} // namespace songvaultd
