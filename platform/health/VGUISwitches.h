#pragma once

// The wearer's fitness switches, kept in the health store's settings (of the shared
// application's store, else the device's): fitness tracking is on until turned off; the ring
// explanation is needed until it was presented.
bool VGUIIsFitnessTrackingEnabled();
void VGUISetFitnessTrackingEnabled(bool enabled);
bool VGUINeedsActivityRingExplanation();
bool VGUIHasPresentedRingExplanation();
void VGUISetHasPresentedRingExplanation();

// Motion: whether the device counts flights of stairs (a fixture switch; on by default).
class WMPedometer {
public:
    static bool isFloorCountingAvailable();
    static void setFloorCountingAvailableForFixture(bool available);
};
