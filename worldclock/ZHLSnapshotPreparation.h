#pragma once

namespace meridians {

// A screen or row that can ready itself for the system's snapshot, and undo that when the
// app comes back.
class ZHLSnapshotPreparation {
public:
    virtual ~ZHLSnapshotPreparation() = default;
    virtual void prepareForSnapshot() = 0;
    virtual void undoSnapshotPreparation() {}
};

} // namespace meridians
