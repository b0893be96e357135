#include "songlibrary/Daemon/Import/SVDPurchaseHistoryImportOperation.h"

#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "songlibrary/Daemon/Import/SVDPurchaseHistoryImportItem.h"
#include "songlibrary/Daemon/Import/SVDQTAPContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"

namespace songvaultd {

const SVDQTAPImportOperation::SourceTraits& SVDPurchaseHistoryImportOperation::traits() const {
    static const SourceTraits traits{
        "Attempted to start purchase history import operation without QTAP payload.", false, false,
        "[SVPurchaseHistoryImportOperation] Purchase history import operation cancelled=%d "
        "success=%d. total time = %.2fs"};
    return traits;
}

bool SVDPurchaseHistoryImportOperation::performWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryImport)
        .notice("importing purchased tracks. import.preferredVideoQuality=%lld",
                (long long)import()->preferredVideoQuality);
    auto connection = transaction->connection();
    return performPayloadImport(
        transaction, kSessionSourceType, "failed to process import data",
        "successfully processed import data", [this, connection] {
            if (isCancelled())
                return;
            std::weak_ptr<platform::medialib::SV3Tunestack> library = import()->library();
            connection->enqueueBlockForTransactionCommit([library](bool committed) {
                if (auto held = library.lock(); held && committed)
                    held->notifyContentsDidChange();
            });
        });
}

SVDQTAPImportOperation::ItemRef
SVDPurchaseHistoryImportOperation::importItemFromQTAPElement(const Element& element) {
    return std::make_shared<SVDPurchaseHistoryImportItem>(element, import()->preferredVideoQuality,
                                                          import()->storeAccountID, payloadRoot());
}

SVDQTAPImportOperation::ItemRef
SVDPurchaseHistoryImportOperation::containerImportItemFromQTAPElement(
    const Element& element, std::vector<int64_t> trackIds) {
    return std::make_shared<SVDQTAPContainerImportItem>(element, std::move(trackIds));
}

} // namespace songvaultd
