// Sets up and reads the container world the helper's mobile-user requests work in, through
// the running crated, signed as the helper is. Prints an XML property list.
//   bundlewright_world install ID APP      the app moved into a live app bundle container
//   bundlewright_world data CLASS ID       the mobile user's live data container, if any
//   bundlewright_world make-data CLASS ID  a new live data container of the mobile user
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/containers/ZEBundleContainer.h"
#include "installhelper/containers/ZEDataContainer.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/foundation/PropertyList.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace installhelper;
using platform::Dictionary;
using platform::Error;

static constexpr uint64_t kMobileUserId = 501;

static int print(const Dictionary& reply) {
    auto xml = platform::writeXmlPropertyList(platform::Value(reply));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

static int failed(const Error& error) {
    return print({{"error", error.code()}, {"domain", error.domain()}, {"description", error.description()}});
}

static int install(const std::string& identifier, const std::string& app) {
    Error error;
    auto container = ZEBundleContainer::tempAppBundleContainerWithIdentifier(identifier, &error);
    auto bundle = container ? ZEBundle::bundleForURL<ZEExecutableBundle>(FileURL::fileURLWithPath(app, true), &error)
                            : nullptr;
    if (!bundle || !container->captureBundleByMoving(bundle, &error) || !container->makeContainerLiveWithError(&error))
        return failed(error);
    return print({{"path", container->containerURL().path()}, {"bundle", bundle->bundleURL().path()}});
}

static int data(uint64_t contentClass, const std::string& identifier, bool make) {
    platform::containerclient::setDataContainerUserId(kMobileUserId);
    Error error;
    auto container = make ? ZEDataContainer::tempContainerWithIdentifier<ZEDataContainer>(identifier, contentClass,
                                                                                          &error)
                          : ZEDataContainer::containerWithIdentifier<ZEDataContainer>(identifier, contentClass, false,
                                                                                      nullptr, &error);
    if (!container || (make && !container->makeContainerLiveWithError(&error)))
        return failed(error);
    Dictionary out{{"path", container->containerURL().path()}, {"status", container->status()}};
    if (auto info = container->container()->info())
        out["info"] = *info;
    return print(out);
}

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "install" && argc > 3)
        return install(argv[2], argv[3]);
    if ((command == "data" || command == "make-data") && argc > 3)
        return data(std::strtoull(argv[2], nullptr, 10), argv[3], command == "make-data");
    std::fprintf(stderr, "usage: bundlewright_world install ID APP | data CLASS ID | make-data CLASS ID\n");
    return 64;
}
