#pragma once

#include <memory>

#include "platform/workspace/RNApplicationProxy.h"

// Two questions the conduit asks of a registry app throughout.
namespace appinstall {

// The extension-point protocol of an app's watch extension.
inline constexpr const char* kFRYDialkitExtensionProtocol = "com.velbin.dialkit";

// Any app that is not a user app: a system app, and an app of any other type.
bool isBuiltIn(const platform::workspace::RNApplicationProxy& proxy);
// The first of the app's plug-ins that serves the watch extension protocol; null for none.
std::shared_ptr<platform::workspace::RNAddonkitProxy>
dialkitExtension(const platform::workspace::RNApplicationProxy& proxy);

} // namespace appinstall
