#pragma once

// The names the scenario's steps share: the simulated phone, the services it talks to, and
// where the daemons keep their logs.
namespace watch::demo {

inline constexpr const char* kPhoneID = "3E0F2A64-7B1D-4C9A-A2E5-9D8B6F4C1A07";
inline constexpr const char* kPhoneName = "Simulated Phone";
inline constexpr const char* kAppBundleID = "com.example.watchapp";

inline constexpr const char* kAppSyncService = "com.velbin.private.quorl.appsyncferry";
inline constexpr const char* kRegistrySyncService = "com.velbin.private.quorl.appregistrysync";
inline constexpr const char* kTetherlinkService = "com.velbin.private.quorl.tetherlink";
inline constexpr const char* kTetherlinkClassDService =
    "com.velbin.private.quorl.tetherlink.classd";
inline constexpr const char* kConsentSyncService = "com.velbin.private.quorl.grantd.sync";
inline constexpr const char* kCompanionSubService =
    "HOPSendMessageOptionSubServiceKey=com.example.phone";

inline constexpr const char* kLogsDevicePath = "/private/var/logs";
inline constexpr const char* kTmpDevicePath = "/private/var/tmp";
inline constexpr const char* kServiceManagerLog = "/private/var/logs/svcmgr.out";
inline constexpr const char* kWareferryLog =
    "/private/var/mobile/Library/Logs/Wareferry/Wareferry.log";
inline constexpr const char* kAvailableApps =
    "/private/var/mobile/Library/Wareferry/AvailableApps.plist";
// The fixture app as the phone's first transfer leaves it.
inline constexpr const char* kFixtureItem = "/private/var/tmp/Example_item";

} // namespace watch::demo
