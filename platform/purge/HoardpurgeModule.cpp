// The exports of the loadable library: each forwards to the function of the same name.
#include "platform/purge/HoardpurgeModule.h"

#include "platform/purge/Hoardpurge.h"
#include "platform/purge/Stashcare.h"

namespace purge = platform::purge;
using platform::Dictionary;

#define HOARDPURGE_EXPORT(symbol) __asm__(symbol) __attribute__((visibility("default")))

bool exportedRegister(const std::string& name, std::nullptr_t,
                      purge::HoardpurgeUrgencyCallback purgeable,
                      purge::HoardpurgeUrgencyCallback purgeCallback, std::nullptr_t,
                      std::nullptr_t, purge::HoardpurgeNotificationCallback notification)
    HOARDPURGE_EXPORT("HoardpurgeRegister");
bool exportedRegister(const std::string& name, std::nullptr_t,
                      purge::HoardpurgeUrgencyCallback purgeable,
                      purge::HoardpurgeUrgencyCallback purgeCallback, std::nullptr_t,
                      std::nullptr_t, purge::HoardpurgeNotificationCallback notification) {
    return purge::HoardpurgeRegister(name, nullptr, std::move(purgeable), std::move(purgeCallback),
                                     nullptr, nullptr, std::move(notification));
}

bool exportedRegisterCallback(const std::string& name, const Dictionary& info,
                              purge::HoardpurgeRequestCallback callback)
    HOARDPURGE_EXPORT("HoardpurgeRegisterCallback");
bool exportedRegisterCallback(const std::string& name, const Dictionary& info,
                              purge::HoardpurgeRequestCallback callback) {
    return purge::HoardpurgeRegisterCallback(name, info, std::move(callback));
}

bool exportedAutoPurgeAllowed(const std::string& path)
    HOARDPURGE_EXPORT("HoardpurgeAutoPurgeAllowed");
bool exportedAutoPurgeAllowed(const std::string& path) {
    return purge::HoardpurgeAutoPurgeAllowed(path);
}

std::optional<Dictionary> exportedItemizedSpace(const Dictionary& info)
    HOARDPURGE_EXPORT("HoardpurgeCopyItemizedPurgeableSpaceWithInfo");
std::optional<Dictionary> exportedItemizedSpace(const Dictionary& info) {
    return purge::HoardpurgeCopyItemizedPurgeableSpaceWithInfo(info);
}

bool exportedManagedAssetsPurgeable(const Dictionary& info)
    HOARDPURGE_EXPORT("HoardpurgeUserManagedAssetsPurgeable");
bool exportedManagedAssetsPurgeable(const Dictionary& info) {
    return purge::HoardpurgeUserManagedAssetsPurgeable(info);
}

void exportedEnumerateAssets(int64_t options, int64_t flags,
                             const std::function<bool(const purge::StashcareAsset&)>& block)
    HOARDPURGE_EXPORT("StashcareEnumerateAssets");
void exportedEnumerateAssets(int64_t options, int64_t flags,
                             const std::function<bool(const purge::StashcareAsset&)>& block) {
    purge::StashcareEnumerateAssets(options, flags, block);
}

void exportedRemove(const purge::StashcareAsset& asset,
                    std::function<void(std::optional<platform::Error>)> completion)
    HOARDPURGE_EXPORT("StashcareRemove");
void exportedRemove(const purge::StashcareAsset& asset,
                    std::function<void(std::optional<platform::Error>)> completion) {
    purge::StashcareRemove(asset, std::move(completion));
}
