#pragma once

#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/codesigning/ZECodeSigningInfo.h"
#include "platform/foundation/Error.h"
#include "platform/fs/FileURL.h"

#include <memory>
#include <vector>

namespace workspaced {

// One bundle of an app that passed validation, with its verified signature.
struct WSValidatedBundle {
    std::shared_ptr<installhelper::ZEExecutableBundle> bundle;
    std::shared_ptr<ZECodeSigningInfo> signingInfo;
};

struct WSValidatedApp {
    WSValidatedBundle app;
    std::vector<WSValidatedBundle> extensions; // the app's extensions, as the library lists them
};

// Every rule of the installer library that a staged app and each of its extensions must
// pass (applicability, watch-app keys, the extension set, signature and identifier
// conflicts), in order; false with the rule's error (code, legacy string, description) on the
// first failure. Nothing on disk changes but the profile store (embedded profiles).
bool WSValidateApplication(const platform::fs::FileURL& appURL, WSValidatedApp* out,
                           platform::Error* error);

} // namespace workspaced
