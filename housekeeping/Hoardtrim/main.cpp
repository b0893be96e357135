// Hoardtrim: the purge service's helper for app caches and managed assets. Started on demand
// for either service, it never exits.
#include "housekeeping/Hoardtrim/HTAppContainerCachesService.h"
#include "housekeeping/Hoardtrim/HTDeviceMode.h"
#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTManagedAssetsService.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "housekeeping/Hoardtrim/HTWorkspaceRegistry.h"
#include "housekeeping/Hoardtrim/OperationState.h"
#include "platform/cli/CommandLine.h"
#include "platform/daemon/Daemon.h"
#include "platform/purge/HoardpurgeRegister.h"

#include <memory>

using namespace hoardtrim;

static platform::Dictionary registrationInfo() {
    platform::Array entitlements;
    for (const char* name : kRequiredEntitlements)
        entitlements.push_back(name);
    return platform::Dictionary{
        {platform::purge::kHoardpurgeRequiredEntitlementsKey, entitlements}};
}

static void registerService(platform::daemon::Daemon& daemon, const char* name,
                            platform::purge::HoardpurgeRequestCallback callback) {
    if (!platform::purge::HoardpurgeRegisterCallback(name, registrationInfo(), std::move(callback)))
        daemon.fail(std::string("registering ") + name,
                    platform::Error::posix(EADDRINUSE, "the service cannot be served"));
}

int main(int argc, char** argv) {
    platform::cli::CommandLine line(
        "Hoardtrim", "Frees app caches and managed assets when the purge service asks.",
        platform::cli::CommandLine::Kind::Daemon);
    line.parseOrExit(argc, argv);
    platform::daemon::Daemon daemon("Hoardtrim");

    auto state = std::make_shared<OperationState>();
    sharedPurgeLog(kAppContainerCachesService)
        .notice("ENTRY, app_container_hoard_purge open for business");
    auto caches = std::make_shared<HTAppContainerCachesService>(
        std::make_shared<HTWorkspaceRegistry>(), state, deviceIsMultiUser());
    registerService(daemon, kAppContainerCachesService,
                    [caches](const platform::Dictionary& request) {
                        return caches->appContainerCachesCallback(request);
                    });
    auto assets = std::make_shared<HTManagedAssetsService>();
    registerService(daemon, kManagedAssetsService, [assets](const platform::Dictionary& request) {
        return assets->managedAssetsCallback(request);
    });
    return daemon.run();
}
