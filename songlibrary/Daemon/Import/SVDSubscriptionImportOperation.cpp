/*
 * Fits subscription payloads into the shared QTAP import: it supplies the settings and messages,
 * starts the payload import with its own session source type, and makes the item objects for
 * tracks and containers. Reading the payload is left to the base class, which gets its items
 * through the two factory methods.
 */
#include "songlibrary/Daemon/Import/SVDSubscriptionImportOperation.h"

#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDSubscriptionImportItem.h"

namespace songvaultd {

const SVDQTAPImportOperation::SourceTraits& SVDSubscriptionImportOperation::traits() const {
    // Built once on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const SourceTraits traits{
        "Attempted to start subscription import operation without QTAP payload data.", true, false,
        "[SVDSubscriptionImportOperation] Subscription import operation cancelled=%d success=%d. "
        "total time = %.2fs"};
    return traits;
}

bool SVDSubscriptionImportOperation::performWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    return performPayloadImport(
        transaction, kSessionSourceType,
        "[SVDSubscriptionImportOperation] failed to process import data",
        "[SVDSubscriptionImportOperation] successfully processed import data", nullptr);
}

SVDQTAPImportOperation::ItemRef
SVDSubscriptionImportOperation::importItemFromQTAPElement(const Element& element) {
    return std::make_shared<SVDSubscriptionImportItem>(element);
}

SVDQTAPImportOperation::ItemRef
SVDSubscriptionImportOperation::containerImportItemFromQTAPElement(const Element& element,
                                                                   std::vector<int64_t> trackIds) {
    // The track id list is taken by value and moved on, so the new container item receives it
    // without another copy.
    return std::make_shared<SVDSubscriptionContainerImportItem>(element, std::move(trackIds));
}

} // namespace songvaultd
