#pragma once

namespace watch::demo {

class DemoRun;

// A desktop computer's sync: two operation files in the sync directory imported by
// songvaultd, then a cloud-id mapping for the same tracks; the rows and the commit record.
bool songvaultDesktopSyncStep(DemoRun& run);

} // namespace watch::demo
