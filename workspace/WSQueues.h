#pragma once

// workspaced's queues.
// - registry: the store, the observers, every look-up and the capability check; never waits
//   on another queue.
// - install: installs and uninstalls, one at a time; it waits for Bundlewright and crated,
//   and for the registry queue (sync), never the other way round.
namespace workspaced {
inline constexpr const char* kWSRegistryQueue = "com.velbin.workspaced.registry";
inline constexpr const char* kWSInstallQueue = "com.velbin.workspaced.install";
} // namespace workspaced
