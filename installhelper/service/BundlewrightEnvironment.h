#pragma once

namespace installhelper {

class ZEFileManager;
class ZEGlobalConfiguration;

// The collaborators of the service's requests, made once in main and never destroyed.
struct BundlewrightEnvironment {
    const ZEFileManager& files;
    ZEGlobalConfiguration& configuration;
};

} // namespace installhelper
