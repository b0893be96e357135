#pragma once

// Names the app shares with the platform and its peers.
namespace ringdial {

// Posted on every activation, for the activity bulletins.
inline constexpr const char* kRGRingdialLaunchNotification = "com.velbin.ringlore.RGRingdialLaunch";
// Process-wide: the wearer changed what the activity services may record.
inline constexpr const char* kVTRinglorePrivacyPreferencesChangedNotification =
    "com.velbin.ringlore.privacyPreferencesChanged";
// On the default notification centre, around a snapshot of the drawn rings.
inline constexpr const char* VTGLViewSnapshottingWillBeginNotification =
    "VTGLViewSnapshottingWillBeginNotification";
inline constexpr const char* VTGLViewSnapshottingDidEndNotification =
    "VTGLViewSnapshottingDidEndNotification";
// The hand-off activity of the activity pages.
inline constexpr const char* VGUIActivityContinuityKey = "com.velbin.Ringdial.activity";

inline constexpr const char* kRingdialURLScheme = "ringdial";
inline constexpr const char* kStridelogCallbackURL = "StridelogApp://";

inline constexpr const char* kEnableSlidecastModeKey = "EnableSlidecastMode";
inline constexpr const char* kShortResumeTimeoutKey = "ShortResumeTimeout";

inline constexpr const char* kRingsDisplayedAfterLaunchTest = "RingsDisplayedAfterLaunch";
inline constexpr const char* kScrollTestName = "testScrollToBottomOfActivityView";
inline constexpr const char* kPushRingswapDataTestName = "testPushRingswapData";

inline constexpr unsigned kTraceDidFinishLaunching = 0x2BBD0004;
inline constexpr unsigned kTraceRingsDrawn = 0x2BBD0008;
inline constexpr unsigned kTraceIntroductionShown = 0x2BBD000C;

// Tile indexes of the activity page.
inline constexpr int kRingsTileIndex = 0;
inline constexpr int kFirstRingDetailTileIndex = 1;
inline constexpr int kStepsTileIndex = 7;

} // namespace ringdial
