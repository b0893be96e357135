/*
 * Reads and writes the parent app's identifier in the container's info values, with a cached copy
 * in the object.
 */
#include "installhelper/containers/ZEPluginDataContainer.h"

namespace installhelper {

std::optional<std::string> ZEPluginDataContainer::parentBundleID() {
    // Only a found identifier is cached; after a miss each call asks the container again and logs
    // again.
    if (parentBundleID_)
        return parentBundleID_;
    platform::Error failure;
    auto value = container()->infoValueForKey(kZEParentBundleIDKey, &failure);
    if (value && value->isString()) {
        parentBundleID_ = value->asString();
        return parentBundleID_;
    }
    ZELog(kZELogLevelError, "-[ZEPluginDataContainer parentBundleID]",
          "Failed to get parent bundle ID for plugin data container %@ : %@", description(), failure);
    return std::nullopt;
}

void ZEPluginDataContainer::setParentBundleID(const std::optional<std::string>& identifier) {
    // No identifier is written as a default Value, and the empty cache sends the next read back to
    // the container.
    platform::Value value = identifier ? platform::Value(*identifier) : platform::Value();
    platform::Error failure;
    if (container()->setInfoValue(&value, kZEParentBundleIDKey, &failure)) {
        parentBundleID_ = identifier;
        return;
    }
    ZELog(kZELogLevelError, "-[ZEPluginDataContainer setParentBundleID:]",
          "Failed to save parent bundle ID on plugin data container %@ : %@", description(), failure);
    // After a failed save the old cached identifier is dropped too, so the next read reports what
    // the container really holds.
    parentBundleID_.reset();
}

} // namespace installhelper
