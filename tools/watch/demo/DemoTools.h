#pragma once

#include "platform/foundation/Value.h"
#include "tools/watch/demo/DemoRun.h"

#include <memory>
#include <string>
#include <vector>

// How the steps drive the scenario's programs: the simulated phone, tubectl signed as a given
// client, and the daemons' logs.
namespace watch::demo {

// `phone --root ROOT ARGS --id PHONE`, with `--ready FILE` when given one.
ToolResult runPhone(DemoRun& run, std::vector<std::string> args, const std::string& ready = {});
std::unique_ptr<DemoProcess> startPhone(DemoRun& run, std::vector<std::string> args,
                                        const std::string& ready = {});

// A file a process makes once it is ready, under the root's tmp; none there yet.
std::string readyFile(DemoRun& run, const std::string& name);

// tubectl's options to run as the install daemon (com.velbin.stowd) holding the entitlement.
std::vector<std::string> asInstallDaemon(const std::string& entitlement);
// tubectl signing options with any identifier and entitlement options after it.
std::vector<std::string> signedAs(const std::string& identifier,
                                  const std::vector<std::string>& more = {});

// The values of a `tubectl call` reply; empty when it printed none.
platform::Array callReply(const ToolResult& result);
// An error value of a reply as a sentence's end ("error 85: what it says"); empty for none
// (tubectl shows a null as "(null)").
std::string errorIn(const platform::Value& value);

// A daemon's log as svcmgr keeps it (its label), and svcmgr's own.
std::string daemonLog(DemoRun& run, const std::string& label);
std::string serviceManagerLog(DemoRun& run);

// The first file or directory beneath the device path whose path ends with `suffix`, on the
// host; empty when none.
std::string findUnder(DemoRun& run, const std::string& devicePath, const std::string& suffix,
                      int maxDepth = 64);

// The first entry of a host directory by name; empty for none.
std::string firstEntry(const std::string& hostDir);
// The files and directories beneath a host directory, relative to it, sorted; its hidden
// files left out.
std::vector<std::string> filesUnder(const std::string& hostDir, bool withDirectories = true);

} // namespace watch::demo
