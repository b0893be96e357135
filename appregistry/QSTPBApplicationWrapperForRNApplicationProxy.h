#pragma once

#include "appregistry/protobuf/QSTPBApplicationWrapper.h"
#include "platform/workspace/RNApplicationProxy.h"

#include <memory>

namespace appregistry {

// The wrapper the phone learns an installed app from: its identity, the synced Info.plist
// subset, the localized display values, store metadata, state and tags. Null when the app's
// bundle cannot be opened or its Info.plist subset cannot be written or has no identifier.
std::shared_ptr<QSTPBApplicationWrapper>
QSTPBApplicationWrapperForRNApplicationProxy(const platform::workspace::RNApplicationProxy& proxy);

} // namespace appregistry
