#pragma once

// Keys of a placeholder's progress as the registry keeps it.
namespace platform::workspace::progress {
inline constexpr const char* phase = "phase";
inline constexpr const char* installState = "installState";
inline constexpr const char* totalUnitCount = "totalUnitCount";
inline constexpr const char* completedUnitCount = "completedUnitCount";
inline constexpr const char* phaseFinished = "phaseFinished";
} // namespace platform::workspace::progress
