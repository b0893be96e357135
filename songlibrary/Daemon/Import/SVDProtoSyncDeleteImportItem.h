#pragma once

#include "songlibrary/Daemon/Import/SVDProtoSyncTrackImportItem.h"

namespace songvaultd {

// A track to remove: named by its object identifier alone, so every media key is absent.
class SVDProtoSyncDeleteImportItem : public SVDProtoSyncTrackImportItem {
public:
    SVDProtoSyncDeleteImportItem(Library library, Identifier identifier,
                                 SharedLibraryIDs ids = nullptr);
    ~SVDProtoSyncDeleteImportItem() override;
};

} // namespace songvaultd
