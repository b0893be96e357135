#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// How the service manager knows agendamirrord: its two local services and a launch event for
// every notification it acts on; started on demand, not kept alive. The retry activity has no
// criteria until a fault schedules it, so the daemon checks it in at start rather than
// listing it here.
namespace agendamirrord {

inline constexpr const char* kJAVServiceLabel = "com.velbin.agendamirrord";
inline constexpr const char* kJAVMutatorService = "com.velbin.MirlRemoteAgendakit.Mutator";
inline constexpr const char* kJAVStatusReporterService = "com.velbin.agendakitsync.statusreporter";
inline constexpr const char* kJAVSyncService = "com.velbin.private.quorl.agendakitsync";

platform::Dictionary JAVServiceDefinition(const std::string& program);
std::string JAVBuiltProgramPath();
platform::Status JAVInstallServiceDefinition(const std::string& hostRoot);

} // namespace agendamirrord
