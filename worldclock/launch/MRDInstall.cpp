/*
 * Fills the app's bundle in order, directory, program, images and Info.plist, and returns the
 * first failing status from the copies or else the result of writing the plist; what was written
 * before a failure stays in place.
 */
#include "worldclock/launch/MRDInstall.h"

#include "platform/foundation/BuiltFileInstall.h"
#include "platform/foundation/PropertyList.h"

#include <filesystem>

namespace meridians {

platform::Status installMeridians(const std::string& hostRoot) {
    const std::string bundle = hostRoot + kMeridiansBundlePath;
    std::error_code ec;
    // A directory that already exists is no error, so a repeated install goes on to the copies.
    // This overload reports through ec and does not throw for file system errors.
    std::filesystem::create_directories(bundle, ec);
    if (auto status = platform::installBuiltFile(VELBIN_MERIDIANS_PROGRAM, bundle + "/Meridians",
                                                 "the world clock app");
        !status)
        return status;
    for (const char* image : {"WorldMap@2x.png", "WorldMap-0@2x.png", "WorldMap-1@2x.png",
                              "Sunrise@2x.png", "Sunset@2x.png"})
        if (auto status = platform::installBuiltFile(
                std::string(VELBIN_MERIDIANS_ART) + "/" + image, bundle + "/" + image, image);
            !status)
            return status;
    // BQBundleExecutable has to match the file name the program was copied to above.
    const platform::Dictionary info{
        {"BQBundleIdentifier", platform::Value(std::string("com.velbin.Meridians"))},
        {"BQBundleExecutable", platform::Value(std::string("Meridians"))},
        {"BQBundleName", platform::Value(std::string("Meridians"))},
    };
    return platform::writePropertyListFile(bundle + "/Info.plist", platform::Value(info),
                                           platform::PropertyListFormat::Xml);
}

} // namespace meridians
