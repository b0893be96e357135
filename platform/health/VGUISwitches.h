#pragma once

// The wearer's fitness switches, kept in the health store's settings (of the shared
// application's store, else the device's): fitness tracking is on until turned off; the ring
// explanation is needed until it was presented.
bool VGUIIsFitnessTrackingEnabled();
void VGUISetFitnessTrackingEnabled(bool enabled);
bool VGUINeedsActivityRingExplanation();
bool VGUIHasPresentedRingExplanation();
void VGUISetHasPresentedRingExplanation();
