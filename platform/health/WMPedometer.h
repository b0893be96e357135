#pragma once

// Motion: whether the device counts flights of stairs (a fixture switch; on by default).
class WMPedometer {
public:
    static bool isFloorCountingAvailable();
    static void setFloorCountingAvailableForFixture(bool available);
};
