#include "installhelper/codesigning/ZEInstallerPaths.h"

#include "platform/foundation/DevicePath.h"

platform::fs::FileURL ZESystemAppDetachedSignaturesDirectory() {
    return platform::fs::FileURL::fileURLWithPath(
        platform::DevicePath("/System/Library/AppSignatures"), true);
}

const std::set<std::string>& ZEInstallationBlacklist() {
    static const auto* blacklist = new std::set<std::string>{"com.velbin.Lumora6Updater"};
    return *blacklist;
}
