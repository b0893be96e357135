#pragma once

#include <cstdint>

namespace platform::kz {

inline constexpr const char* KZErrorDomain = "KZErrorDomain";
inline constexpr int64_t KZErrorTimeout = 2007;
inline constexpr int64_t KZErrorLostCollision = 2023;
inline constexpr int64_t KZErrorUserCancelled = -128;
// The phone refused a change, or declined or broke off the session.
inline constexpr int64_t KZErrorRefused = 2011;
// The active pairing switched while the session ran: it was the old phone's.
inline constexpr int64_t KZErrorPairingSwitched = 2012;

inline constexpr const char* KZServiceOptionDiskBufferProtectionClass =
    "KZServiceOptionDiskBufferProtectionClass";

// What syncSession:enqueueChanges:error: answers.
enum class KZChangesState : int { More = 1, Done = 2, Failed = 3 };
enum class KZChangeType : int { Add = 1, Update = 2, Delete = 3 };
// A session's state once it ended.
enum class KZSessionState : int { Running = 1, Cancelled = 3, Failed = 5, Completed = 9 };

// The messages of a session on the service's own HOPService: a dictionary whose "kz" names
// the step. The phone starts every session; the watch only asks for one.
inline constexpr const char* kKZStepKey = "kz";
inline constexpr const char* kKZStepRequest = "request"; // watch: {reset}
inline constexpr const char* kKZStepStart = "start";     // phone: {session, reset, watchSends}
inline constexpr const char* kKZStepDecline = "decline"; // watch: {session}
inline constexpr const char* kKZStepChange = "change";   // either: {session, type, data}
inline constexpr const char* kKZStepDone = "done";       // watch: {session} no more changes
inline constexpr const char* kKZStepEnd = "end";         // either: {session, state, domain, code}

} // namespace platform::kz
