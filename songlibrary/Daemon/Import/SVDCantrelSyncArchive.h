#pragma once

#include <string>

namespace songvaultd {

// Internal builds keep copies of the desktop sync directory under the media logging folder:
// "SyncData/Cantrel/<date>" per sync (the newest three older ones kept), or only "Reset"
// after a reset sync. Links found are copied as links; none is followed. Every failure is
// ignored: the archive never fails a sync.
class SVDCantrelSyncArchive {
public:
    static void archiveSyncDirectory(const std::string& syncDirectory, bool resetSync);

    // The folder name of a sync at this moment: the date's text, blanks as underscores.
    static std::string folderNameForNow();
};

} // namespace songvaultd
