#pragma once

#include "songlibrary/Daemon/Import/SVDProtoSyncKeyRow.h"

namespace songvaultd {

class SVDProtoSyncContainerImportItem;

// The playlist keys a sync stream's playlist answers, and how.
class SVDProtoSyncContainerKeys {
public:
    using Row = SVDProtoSyncKeyRow<SVDProtoSyncContainerImportItem>;

    // None for a key the table does not list.
    static const Row* find(platform::medialib::SVImportPropertyKey key);
};

} // namespace songvaultd
