/*
 * Plugs the match import into the shared QTAP import flow. The base class drives the work; this
 * class supplies the messages and flags, the session source type and the item objects built from
 * payload elements.
 */
#include "songlibrary/Daemon/Import/SVDPairwiseImportOperation.h"

#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/Import/SVDPairwiseContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDPairwiseImportItem.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"

namespace songvaultd {

const SVDQTAPImportOperation::SourceTraits& SVDPairwiseImportOperation::traits() const {
    // Static because traits() returns a reference, which must stay valid after the call.
    static const SourceTraits traits{
        "Attempted to start match import operation without QTAP payload data.", true, false,
        "[SVPairwiseImportOperation] Match import operation cancelled=%d success=%d. total time "
        "= %.2fs"};
    return traits;
}

bool SVDPairwiseImportOperation::performWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    // The callback captures this and reaches the library through import(), so the operation must
    // still be alive whenever it runs.
    return performPayloadImport(transaction, kSessionSourceType,
                                "failed to process match import data", nullptr,
                                [this] { import()->library()->notifyKeepLocalStateDidChange(); });
}

SVDQTAPImportOperation::ItemRef
SVDPairwiseImportOperation::importItemFromQTAPElement(const Element& element) {
    return std::make_shared<SVDPairwiseImportItem>(element);
}

SVDQTAPImportOperation::ItemRef
SVDPairwiseImportOperation::containerImportItemFromQTAPElement(const Element& element,
                                                               std::vector<int64_t> trackIds) {
    // The ids are moved into the item, so trackIds must not be used afterwards.
    return std::make_shared<SVDPairwiseContainerImportItem>(element, std::move(trackIds));
}

} // namespace songvaultd
