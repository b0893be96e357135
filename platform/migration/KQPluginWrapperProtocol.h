#pragma once

#include <cstddef>
#include <cstdint>

// How the migrator and its wrapper process speak. The wrapper is started with the bundle's
// path as its one argument, the plug-in's library (opened and checked by the migrator) as
// descriptor kKQWrapperLibraryFd and a socket as kKQWrapperSocketFd: it reads the context
// (a binary property list) until the migrator shuts its side, runs the plug-in and writes
// its answer, kKQWrapperAnswerYes or kKQWrapperAnswerNo, before it exits 0.
namespace platform::migration {

inline constexpr const char* kKQPluginWrapperPath = "/usr/libexec/migrationpluginwrapper";
inline constexpr int kKQWrapperSocketFd = 3;
inline constexpr int kKQWrapperLibraryFd = 4;
inline constexpr const char* kKQWrapperAnswerYes = "YES";
inline constexpr const char* kKQWrapperAnswerNo = "NO";
// The context the wrapper accepts.
inline constexpr size_t kKQMaxContextBytes = 16u << 20;

// Exit codes of a wrapper that could not run its plug-in.
inline constexpr int kKQWrapperExitUsage = 64;
inline constexpr int kKQWrapperExitBadContext = 65;
inline constexpr int kKQWrapperExitLoadFailed = 67;

} // namespace platform::migration

// The entry a plug-in library exports: the context's bytes (a binary property list); a
// non-zero return answers YES.
inline constexpr const char* kKQPluginEntryName = "KQPluginPerformMigration";
extern "C" {
using KQPluginPerformMigrationFunction = int (*)(const uint8_t* context, size_t length);
}
