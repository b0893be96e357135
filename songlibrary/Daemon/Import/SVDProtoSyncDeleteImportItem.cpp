#include "songlibrary/Daemon/Import/SVDProtoSyncDeleteImportItem.h"

namespace songvaultd {

SVDProtoSyncDeleteImportItem::SVDProtoSyncDeleteImportItem(Library library, Identifier identifier)
    : SVDProtoSyncTrackImportItem(std::move(library), std::move(identifier), nullptr, false) {}

SVDProtoSyncDeleteImportItem::~SVDProtoSyncDeleteImportItem() = default;

} // namespace songvaultd
