/*
 * Builds the track item for a delete by giving the track base class no media item and false as its
 * server import flag.
 */
#include "songlibrary/Daemon/Import/SVDProtoSyncDeleteImportItem.h"

namespace songvaultd {

SVDProtoSyncDeleteImportItem::SVDProtoSyncDeleteImportItem(Library library, Identifier identifier,
                                                           SharedLibraryIDs ids)
    : SVDProtoSyncTrackImportItem(std::move(library), std::move(identifier), nullptr, false,
                                  std::move(ids)) {}

SVDProtoSyncDeleteImportItem::~SVDProtoSyncDeleteImportItem() = default;

} // namespace songvaultd
