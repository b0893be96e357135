// An app's Info.plist and its extension's, as they come from the phone: the bundles are made
// in a temporary device root and go through validation, typing, the queries and the
// applicability rules. The input is the app's Info.plist, a "\n--\n" line, the extension's.
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "installhelper/bundles/ZEBundle.h"
#include "platform/foundation/DevicePath.h"

namespace {

const std::string& fuzzRoot() {
    static const std::string root = [] {
        char pattern[] = "/tmp/bundle_rules_fuzz.XXXXXX";
        std::string made = ::mkdtemp(pattern) ? pattern : "/tmp";
        platform::setDeviceRoot(made);
        ::mkdir((made + "/A.app").c_str(), 0755);
        ::mkdir((made + "/A.app/PlugIns").c_str(), 0755);
        ::mkdir((made + "/A.app/PlugIns/E.appex").c_str(), 0755);
        return made;
    }();
    return root;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

void exercise(installhelper::ZEBundle& bundle) {
    (void)bundle.bundleType();
    (void)bundle.description();
    (void)bundle.isLaunchProhibited();
    (void)bundle.isWatchApp();
    (void)bundle.supportedDevices();
    (void)bundle.isApplicableToOSVersion("3.2", nullptr);
    (void)bundle.isApplicableToCurrentOSVersionWithError(nullptr);
    (void)bundle.isApplicableToCurrentDeviceFamilyWithError(nullptr);
    (void)bundle.isApplicableToCurrentDeviceCapabilitiesWithError(nullptr);
    (void)bundle.thinningMatchesCurrentDeviceWithError(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzzRoot();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find("\n--\n");
    std::string_view app = input.substr(0, split);
    std::string_view extension = split == std::string_view::npos ? std::string_view() : input.substr(split + 4);
    writeFile(root + "/A.app/Info.plist", app);
    writeFile(root + "/A.app/PlugIns/E.appex/Info.plist", extension);

    auto bundle = installhelper::ZEBundle::initWithBundleURL(
        platform::fs::FileURL::fileURLWithPath(root + "/A.app", true), nullptr);
    if (!bundle)
        return 0;
    exercise(*bundle);
    auto extensions = installhelper::ZEBundle::bundlesInParentBundle(bundle, "PlugIns", nullptr, nullptr);
    if (extensions)
        for (const auto& e : *extensions)
            exercise(*e);
    return 0;
}
