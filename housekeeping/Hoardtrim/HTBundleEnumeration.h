#pragma once

#include "housekeeping/Hoardtrim/HTRegistry.h"

#include <cstdint>
#include <functional>
#include <string>

namespace hoardtrim {

// Application records, plug-ins and VPN plug-ins, as the registry's bundle types select them.
inline constexpr int64_t kApplicationBundles = 1;
inline constexpr int64_t kPlugInBundles = 5;
inline constexpr int64_t kVPNPluginBundles = 6;

using BundleBlock = std::function<bool(const std::string& identifier, const HTBundleRecord&)>;

// The registry's bundles of the type that have a data container, each with the identifier its
// kind goes by ("CacheInfoDoNotDelete" when it has none), until the block answers NO. An app
// that runs continuously in the background, or outside a container, is left out.
void enumerateBundlesWithDataContainers(HTRegistry& registry, int64_t type,
                                        const BundleBlock& block);

} // namespace hoardtrim
