#pragma once

namespace watch::demo {

class DemoRun;

// A backup of the device's library through songvaultd, under its lock, and the archives the
// backups folder then holds: each one's files, manifest and tracks.
bool songvaultBackupStep(DemoRun& run);

} // namespace watch::demo
