/*
 * Builds the app bundle under a host root in a fixed order: folder, program, resources, then the
 * property list. Each step that reports an error ends the run with that status, and since
 * Info.plist comes last, a run that ends early does not write it.
 */
#include "activity/app/launch/RGInstall.h"

#include "platform/foundation/BuiltFileInstall.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>

namespace ringdial {

namespace fs = std::filesystem;

platform::Status installRingdial(const std::string& hostRoot) {
    const std::string bundle = hostRoot + kRingdialBundlePath;
    std::error_code ec;
    fs::create_directories(bundle, ec);
    if (auto status = platform::installBuiltFile(VELBIN_RINGDIAL_PROGRAM, bundle + "/Ringdial",
                                                 "the activity app");
        !status)
        return status;
    // The strings and the images the build drew beside the program.
    for (const auto& entry : fs::directory_iterator(VELBIN_RINGDIAL_RESOURCES, ec)) {
        // Existing files are overwritten and folders are copied with their contents, so installing
        // again over an earlier bundle refreshes it.
        fs::copy(entry.path(), bundle / entry.path().filename(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec)
            return platform::Error::withDescription(
                "ringdial", 1, "cannot copy " + entry.path().string() + ": " + ec.message());
    }
    const platform::Dictionary info{
        {"BQBundleIdentifier", platform::Value(std::string("com.velbin.Ringdial"))},
        {"BQBundleExecutable", platform::Value(std::string("Ringdial"))},
        {"BQBundleName", platform::Value(std::string("Ringdial"))},
    };
    // The status of this write is the result of the whole install.
    return platform::writePropertyListFile(bundle + "/Info.plist", platform::Value(info),
                                           platform::PropertyListFormat::Xml);
}

} // namespace ringdial
