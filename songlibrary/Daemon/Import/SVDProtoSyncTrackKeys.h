#pragma once

#include "songlibrary/Daemon/Import/SVDProtoSyncKeyRow.h"

namespace songvaultd {

class SVDProtoSyncTrackImportItem;

// The track keys a sync stream's track answers, and how.
class SVDProtoSyncTrackKeys {
public:
    using Row = SVDProtoSyncKeyRow<SVDProtoSyncTrackImportItem>;

    // None for a key the table does not list.
    static const Row* find(platform::medialib::SVImportPropertyKey key);
};

} // namespace songvaultd
