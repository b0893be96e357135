/*
 * Fits the QTAP import to one source by supplying its traits, the item classes for tracks and
 * playlists, and the way the payload is imported in a transaction. The run itself is that of
 * SVDQTAPImportOperation, with a last progress report added.
 */
#include "songlibrary/Daemon/Import/SVDHearthcastImportOperation.h"

#include "songlibrary/Daemon/Import/SVDHearthcastContainerImportItem.h"
#include "songlibrary/Daemon/Import/SVDHearthcastTrackImportItem.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"

namespace songvaultd {

const SVDQTAPImportOperation::SourceTraits& SVDHearthcastImportOperation::traits() const {
    // Built once, on first use, so the returned reference stays valid for later callers.
    static const SourceTraits traits{
        nullptr, true, true,
        "[SVHearthcastImportOperation] Hearthcast import operation cancelled=%d success=%d. "
        "total time = %.2fs"};
    return traits;
}

void SVDHearthcastImportOperation::main() {
    SVDQTAPImportOperation::main();
    // Reached after a cancelled or failed base run too, so progress 1 does not mean success.
    setProgress(1.0f);
}

bool SVDHearthcastImportOperation::performWithTransaction(
    const std::shared_ptr<SVDActiveTransaction>& transaction) {
    return performPayloadImport(transaction, kSessionSourceType, "failed to process import data",
                                "successfully processed import data", nullptr);
}

SVDQTAPImportOperation::ItemRef
SVDHearthcastImportOperation::importItemFromQTAPElement(const Element& element) {
    return std::make_shared<SVDHearthcastTrackImportItem>(element);
}

SVDQTAPImportOperation::ItemRef
SVDHearthcastImportOperation::containerImportItemFromQTAPElement(const Element& element,
                                                                 std::vector<int64_t> trackIds) {
    auto item = std::make_shared<SVDHearthcastContainerImportItem>(
        element, std::move(trackIds), int64_t(import()->hearthcastBasePlaylistID));
    // The lookup reads the finished item, so it has to follow construction.
    item->setPersistentID(item->getIntegerValue(0xB000001));
    return item;
}

} // namespace songvaultd
