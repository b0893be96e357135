#pragma once

#include "platform/foundation/FileDescriptor.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::migration {

// The migration plug-in directory, and what a plug-in bundle holds: "Info.plist" naming its
// identifier ("BQBundleIdentifier") and its library ("BQBundleExecutable"), a loadable
// module that exports kKQPluginEntryName.
inline constexpr const char* kKQPluginDirectoryPath = "/System/Library/Relocatekit/Plugins/";
inline constexpr const char* kKQPluginInfoPlistName = "Info.plist";
inline constexpr const char* kKQPluginIdentifierKey = "BQBundleIdentifier";
inline constexpr const char* kKQPluginLibraryKey = "BQBundleExecutable";

// One item of the plug-in directory. Any process may run what a valid bundle holds, so a
// bundle is valid only when its directory, its Info.plist and its library belong to root and
// are writable by no one else, and the library carries a valid platform signature.
class KQPluginFileSystemRep {
public:
    // The directory's items, by name; empty when there is no directory.
    static std::vector<std::shared_ptr<KQPluginFileSystemRep>> allReps();
    // The item at a host path.
    static std::shared_ptr<KQPluginFileSystemRep> repAtPath(const std::string& path);

    // The item's file name, and its host path.
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    bool isBundleValid() const { return valid_; }
    // Empty when the bundle is not valid.
    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    // Why the bundle is not valid.
    const std::string& invalidReason() const { return invalidReason_; }

    // The library, opened and checked again (owner, mode, platform signature) through the
    // descriptor it hands back; invalid when the check fails (*why says why).
    FileDescriptor openVerifiedLibrary(std::string* why) const;
    // The same for the bundle at a host path, checking the signature once: what the wrapper
    // loads.
    static FileDescriptor openVerifiedLibraryOfBundle(const std::string& path, std::string* why);

private:
    KQPluginFileSystemRep(int directoryFd, std::string directoryPath, std::string name,
                          bool checkSignature = true);

    void evaluate(int directoryFd, bool checkSignature);
    FileDescriptor openVerifiedLibraryIn(int bundleFd, std::string* why) const;

    std::string name_;
    std::string path_;
    bool valid_ = false;
    std::string bundleIdentifier_;
    std::string libraryName_;
    std::string invalidReason_;
};

} // namespace platform::migration
