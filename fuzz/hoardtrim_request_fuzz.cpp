// A purge request of any shape, as a property list, handed to both of Hoardtrim's callbacks
// over a fixture root: two apps with caches (one whose "Library" is a link to a folder
// outside every container) and a managed-asset store. Whatever the request, what lies outside
// the containers and the asset folder stays; the fixture is refilled before each request.
#include "housekeeping/Hoardtrim/HTAppContainerCachesService.h"
#include "housekeeping/Hoardtrim/HTManagedAssetsService.h"
#include "housekeeping/Hoardtrim/HTRegistry.h"
#include "housekeeping/Hoardtrim/OperationState.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/purge/StashcareStore.h"
#include "platform/workspace/RNKeys.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace ws = platform::workspace;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using platform::purge::StashcareStore;

// Sets two purge services loose on a private device root and checks that one file outside the
// containers survives. World builds the root, the services and the link once. Each input that
// parses to a dictionary then has the purgeable files written again and goes to the caches service
// and after it to the assets service. The registry and the files must agree on paths, since the
// services learn the containers from the registry's records.
void writeFile(const std::string& path, size_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Two apps of the registry, one holding a plug-in; the records never change.
class FixtureRegistry : public hoardtrim::HTRegistry {
public:
    explicit FixtureRegistry(const std::string& containers) {
        auto app = [&](const std::string& id) {
            return Dictionary{{ws::record::bundleIdentifier, id},
                              {ws::record::applicationIdentifier, id},
                              {ws::record::dataContainerURL, containers + "/" + id},
                              {ws::record::groupContainerURLs,
                               Dictionary{{"group.fuzz", containers + "/group"}}}};
        };
        apps_ = {app("com.fuzz.one"), app("com.fuzz.linked")};
    }
    std::vector<hoardtrim::HTBundleRecord> bundlesOfType(int64_t type) override {
        std::vector<hoardtrim::HTBundleRecord> out;
        // Only type 1 lists the apps; any other type gets an empty list. The proxies are made
        // afresh on every call.
        if (type == 1)
            for (const auto& record : apps_)
                out.emplace_back(std::make_shared<ws::RNApplicationProxy>(record));
        return out;
    }
    std::optional<std::map<std::string, std::string>>
    containingBundleIdentifiersForPlugInBundleIdentifiers(const std::vector<std::string>&,
                                                          platform::Error*) override {
        // An empty map says that the lookup worked and found no owner, which the return type keeps
        // apart from nullopt.
        return std::map<std::string, std::string>{};
    }

private:
    std::vector<Dictionary> apps_;
};

struct World {
    World() {
        std::string pattern =
            (fs::temp_directory_path() / "hoardtrim_request_fuzz.XXXXXX").string();
        // mkdtemp fills in pattern in place, so the root lies in the directory just made.
        if (!::mkdtemp(pattern.data()) || !platform::createFreshDeviceRoot(pattern + "/root"))
            std::abort();
        // Has to come before the DevicePath calls below, which turn device paths into paths under
        // this root.
        platform::setDeviceRoot(pattern + "/root");
        containers = platform::DevicePath("/private/var/mobile/Containers/Data");
        outside = platform::DevicePath("/private/var/root/Library");
        registry = std::make_shared<FixtureRegistry>(containers);
        caches = std::make_shared<hoardtrim::HTAppContainerCachesService>(
            registry, std::make_shared<hoardtrim::OperationState>(), false);
        assets = std::make_shared<hoardtrim::HTManagedAssetsService>();
        // Written once and deliberately not by refill: a refill would put the file back and could
        // hide its loss.
        writeFile(outside + "/Caches/precious", 4096);
        fs::create_directories(containers + "/com.fuzz.linked");
        // Through this link, com.fuzz.linked/Library/Caches/precious is the protected file. A
        // purge that followed the link while clearing the app's caches would delete it, and the
        // entry point would abort.
        fs::create_directory_symlink(outside, containers + "/com.fuzz.linked/Library");
    }

    // Puts back what an earlier request purged. writeFile recreates missing folders and truncates
    // existing files, so the sizes are the same for every request.
    void refill() const {
        writeFile(containers + "/com.fuzz.one/Library/Caches/a", 4096);
        writeFile(containers + "/com.fuzz.one/Library/Caches/deep/b", 8192);
        writeFile(containers + "/group/Library/Caches/c", 4096);
        Array records;
        for (const char* name : {"one", "two"}) {
            // The Size of 100 matches the 100 bytes written below, and RelativePath is the file's
            // name within the asset folder; the three have to change together.
            records.push_back(Dictionary{{"Identifier", "com.fuzz.one"},
                                         {"RelativePath", name},
                                         {"Size", int64_t(100)},
                                         {"DownloadStartDate", platform::Date(0)}});
            writeFile(platform::DevicePath(std::string(StashcareStore::kStashcareAssetFolder) +
                                           "/" + name),
                      100);
        }
        // The store is replaced as a whole, so records dropped by an earlier purge return along
        // with their files.
        if (!platform::writePropertyListFile(
                platform::DevicePath(StashcareStore::kStashcareStorePath),
                Value(Dictionary{{StashcareStore::kAssetsKey, records}}),
                platform::PropertyListFormat::Binary, 0600))
            std::abort();
    }

    std::string containers;
    std::string outside;
    std::shared_ptr<FixtureRegistry> registry;
    std::shared_ptr<hoardtrim::HTAppContainerCachesService> caches;
    std::shared_ptr<hoardtrim::HTManagedAssetsService> assets;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World();
    auto request = platform::readPropertyList({data, size});
    // Leaves before the refill, so inputs that are no request cost no disk writes.
    if (!request.ok() || !request->isDictionary())
        return 0;
    world->refill();
    world->caches->appContainerCachesCallback(request->asDictionary());
    // Works on what the caches service left, as there is no refill between the two.
    world->assets->managedAssetsCallback(request->asDictionary());
    // Looks at the file by its real path and not through the link, so the loss of the link alone
    // does not count.
    if (!fs::exists(world->outside + "/Caches/precious"))
        std::abort();
    return 0;
}
