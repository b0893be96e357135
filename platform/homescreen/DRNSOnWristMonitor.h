#pragma once

// Whether the watch is on a wrist. Opaque to its callers, which only hold one; the stand-in
// says on the wrist until a fixture says otherwise.
class DRNSOnWristMonitor {
public:
    bool isOnWrist() const;
    static void setOnWristForFixture(bool onWrist);
};
