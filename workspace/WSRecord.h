#pragma once

#include "platform/foundation/Value.h"
#include "workspace/WSContainerClient.h"
#include "workspace/WSValidation.h"

#include <optional>
#include <string>

namespace workspaced {

// What an install made for one bundle.
struct WSBundleContainers {
    std::optional<WSContainer> data;
    platform::Dictionary groups; // group identifier -> path
};

// The full Info.plist of a bundle directory; none when unreadable.
std::optional<platform::Dictionary> WSReadInfoPlist(const std::string& bundlePath);

// The record of an installed app, from its validated bundles and what was made for them.
platform::Dictionary
WSApplicationRecord(const WSValidatedApp& app, const std::string& bundlePath,
                    const WSContainer& bundleContainer, const WSBundleContainers& appContainers,
                    const std::vector<WSBundleContainers>& extensionContainers);

// The record of an app brought back by a system-app install: built in, and still removable.
void WSMarkRemovableSystemApp(platform::Dictionary& record);

// The record of a placeholder, from its Info.plist alone: nothing of it is verified.
platform::Dictionary WSPlaceholderRecord(const std::string& id, const platform::Dictionary& info);

// The app's and its plug-ins' bundle paths below the folder `from` moved below `to`: the record
// of a bundle container that is made live in another place.
void WSRelocateRecord(platform::Dictionary& record, const std::string& from, const std::string& to);

// The container a record names, or none.
std::optional<WSContainer> WSRecordContainer(const platform::Dictionary& record,
                                             const char* uuidKey, const char* pathKey,
                                             uint64_t containerClass, uint32_t user);

} // namespace workspaced
