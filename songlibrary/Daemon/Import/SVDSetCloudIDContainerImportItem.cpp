#include "songlibrary/Daemon/Import/SVDSetCloudIDContainerImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3EntityProperties.h"

namespace songvaultd {

namespace pm = platform::medialib;

namespace {

constexpr pm::SVImportPropertyKey kStoreCloudID = 0xB000020;

} // namespace

SVDSetCloudIDContainerImportItem::SVDSetCloudIDContainerImportItem(platform::Dictionary mapping)
    : SVDSetCloudIDImportItem(std::move(mapping)) {
    setPersistentID(number("persistent-id"));
    setCloudID(number("cloud-id"));
}

SVDSetCloudIDContainerImportItem::~SVDSetCloudIDContainerImportItem() = default;

int64_t SVDSetCloudIDContainerImportItem::getIntegerValue(pm::SVImportPropertyKey key) const {
    return key == kStoreCloudID ? cloudID() : 0;
}

bool SVDSetCloudIDContainerImportItem::hasValue(pm::SVImportPropertyKey key) const {
    return key == kStoreCloudID;
}

std::string SVDSetCloudIDContainerImportItem::getDescription() const {
    return describe("<SVDSetCloudIDContainerImportItem ");
}

std::vector<pm::SV3PredicatePtr>
SVDSetCloudIDContainerImportItem::getDeduplicationPredicates() const {
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3ContainerPropertyContainerPersistentId, getPersistentID())};
}

} // namespace songvaultd
