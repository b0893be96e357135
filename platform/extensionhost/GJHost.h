#pragma once

#include "platform/extensionhost/GJPlugInRegistry.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::extensionhost {

// One installed plug-in as discovery hands it out.
class GJPlugIn {
public:
    explicit GJPlugIn(GJPlugInRecord record) : record_(std::move(record)) {}

    const std::string& bundleIdentifier() const { return record_.bundleIdentifier; }
    const std::string& path() const { return record_.path; }
    const Dictionary& attributes() const { return record_.attributes; }

private:
    GJPlugInRecord record_;
};

// The attribute "JXExtensionPointName" that names the extension point a plug-in serves.
inline constexpr const char* kGJExtensionPointNameKey = "JXExtensionPointName";

class GJHost {
public:
    using FoundHandler =
        std::function<void(const std::vector<std::shared_ptr<GJPlugIn>>& plugIns, const Error* error)>;

    explicit GJHost(std::shared_ptr<const GJPlugInRegistry> registry) : registry_(std::move(registry)) {}

    // Over the application registry's installed apps.
    static GJHost& defaultHost();

    // The plug-ins whose attributes hold every one of `attributes` with an equal value, handed
    // to `found` once, on a queue of the host's own (never the caller's thread). Only flags 0
    // is known; others get an error.
    void discoverPlugInsForAttributes(const Dictionary& attributes, uint32_t flags, FoundHandler found) const;

private:
    std::shared_ptr<const GJPlugInRegistry> registry_;
};

} // namespace platform::extensionhost
