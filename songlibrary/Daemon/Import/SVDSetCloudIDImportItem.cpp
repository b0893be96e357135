/*
 * Holds one mapping entry and the two ids a subclass reads from it, and turns away an entry that
 * lacks a usable one.
 */
#include "songlibrary/Daemon/Import/SVDSetCloudIDImportItem.h"

#include <cstdio>

namespace songvaultd {

SVDSetCloudIDImportItem::SVDSetCloudIDImportItem(platform::Dictionary mapping)
    : mapping_(std::move(mapping)) {
    setIsCompleteItem(false);
}

SVDSetCloudIDImportItem::~SVDSetCloudIDImportItem() = default;

// A negative persistent id passes, since a 64-bit id with its top bit set reads as negative.
bool SVDSetCloudIDImportItem::isValid() {
    return getPersistentID() != 0 && cloudID_ > 0;
}

int64_t SVDSetCloudIDImportItem::number(const char* name) const {
    // A missing name and a value of another type both give 0, which isValid refuses as a cloud id.
    const auto found = mapping_.find(name);
    return found != mapping_.end() && found->second.isNumber() ? found->second.asInt() : 0;
}

std::string SVDSetCloudIDImportItem::describe(const char* opening) const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string(opening) + address + " persistentID=" + std::to_string(getPersistentID()) +
           ", cloudID=" + std::to_string(cloudID_) + ">";
}

} // namespace songvaultd
