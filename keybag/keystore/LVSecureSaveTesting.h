#pragma once

// Stops the next secure save where a crash would, so tests can see what the next load makes
// of what is left on disk. The save then answers -1 without its clean-up.
namespace lockvaultd {

enum class LVSaveInterruption {
    None,
    AfterWriting,   // the ".writing" file is written, not yet renamed
    AfterNew,       // the ".new" file is on disk; the locker still holds the old wipe key
    AfterWipeStore, // the locker holds the new wipe key; ".new" not yet installed
};

void LVSetSaveInterruptionForTesting(LVSaveInterruption point);

} // namespace lockvaultd
