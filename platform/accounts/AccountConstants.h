#pragma once

// The names the accounts framework shares with the owners of data classes: the data classes
// and the account types. Ours: no other system reads them.
namespace platform::accounts {

inline constexpr const char* kAccountDataclassCalendars = "com.velbin.Dataclass.Calendars";
inline constexpr const char* kAccountDataclassReminders = "com.velbin.Dataclass.Reminders";

// The platform's own cloud account.
inline constexpr const char* ACAccountTypeIdentifierVelbinAccount = "com.velbin.account.Skelda";
inline constexpr const char* ACAccountTypeIdentifierCalDAV = "com.velbin.account.CalDAV";
inline constexpr const char* ACAccountTypeIdentifierExchange = "com.velbin.account.Exchange";
inline constexpr const char* ACAccountTypeIdentifierHotmail = "com.velbin.account.Hotmail";
inline constexpr const char* ACAccountTypeIdentifierGmail = "com.velbin.account.Gmail";
inline constexpr const char* ACAccountTypeIdentifierYahoo = "com.velbin.account.Yahoo";
inline constexpr const char* ACAccountTypeIdentifierFacebook = "com.velbin.account.Facebook";
inline constexpr const char* ACAccountTypeIdentifierSubscribedCalendar =
    "com.velbin.account.SubscribedCalendar";
inline constexpr const char* ACAccountTypeIdentifierHolidayCalendar =
    "com.velbin.account.HolidayCalendar";

// The accounts file under the device root.
inline constexpr const char* kAccountsDevicePath =
    "/private/var/mobile/Library/Accounts/accounts.plist";

} // namespace platform::accounts
