#include "tools/workspacectl/FixtureApp.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "tools/xosign/ProfileMaker.h"
#include "tools/xosign/Signer.h"
#include "tools/xosign/TestCertificates.h"

#include <ctime>
#include <filesystem>

namespace workspacectl {

using platform::Array;
using platform::Dictionary;
using platform::Status;
using platform::Value;
namespace fs = std::filesystem;

namespace {

struct Signers {
    xosign::Identity developer;
    xosign::Identity software;
};

Status writeFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return platform::writeFileAtomically(path, text);
}

Dictionary entitlements(const std::string& id, const FixtureAppLayout& layout) {
    return {{"application-identifier", "TEAM." + id},
            {"com.velbin.security.application-groups", Array{Value(layout.group)}},
            {"DataProtectionClass", "JXFileProtectionComplete"}};
}

Status makeBundle(const std::string& path, const std::string& id, const std::string& name,
                  Dictionary info, const FixtureAppLayout& layout, const Signers& signers) {
    info["BQBundleIdentifier"] = id;
    info["BQBundleExecutable"] = name;
    info["BQBundleName"] = name;
    // The layout's extra keys may name another version (an update of the app).
    info.emplace("BQBundleVersion", "1");
    info.emplace("BQBundleShortVersionString", "1.0");
    if (!layout.minimumOS.empty())
        info["MinimumOSVersion"] = layout.minimumOS;
    std::error_code ec;
    fs::create_directories(path, ec);
    PLATFORM_TRY(platform::writePropertyListFile(path + "/Info.plist", Value(info),
                                                 platform::PropertyListFormat::Xml));
    platform::Data exe = xosign::buildXO({layout.slice});
    PLATFORM_TRY(writeFile(path + "/" + name, std::string(exe.begin(), exe.end())));
    PLATFORM_TRY(writeFile(path + "/icon.png", "icon"));
    xosign::SignParams params;
    params.signingId = id;
    params.entitlements = entitlements(id, layout);
    params.identity = signers.developer;
    return xosign::signBundle(path, params);
}

Status writeProfile(const std::string& path, const FixtureAppLayout& layout, const Signers& signers) {
    xosign::ProfileFields fields;
    fields.uuid = platform::Uuid::random().string();
    fields.expirationDate = platform::Date::fromUnix(double(std::time(nullptr)) + 30 * 86400.0);
    fields.entitlements = {{"application-identifier", "TEAM.com.example.*"},
                           {"com.velbin.security.application-groups", Array{Value(layout.group)}},
                           {"DataProtectionClass", "JXFileProtectionComplete"}};
    fields.allDevices = true;
    fields.developerCertificates = {signers.developer.chain.front()};
    auto bytes = xosign::makeProfile(fields, signers.software);
    if (!bytes)
        return bytes.error();
    return writeFile(path, std::string(bytes->begin(), bytes->end()));
}

Status writeExtraFiles(const std::string& app, const FixtureAppLayout& layout) {
    const std::string block(layout.extraFileSize, 'r');
    for (int i = 0; i < layout.extraFiles; ++i)
        PLATFORM_TRY(writeFile(app + "/Resources/r" + std::to_string(i / 100) + "/f" +
                                   std::to_string(i) + ".dat",
                               block));
    return {};
}

} // namespace

Status makeFixtureItem(const std::string& item, const FixtureAppLayout& layout,
                       const std::string& certificates) {
    auto developer = xosign::loadIdentity(certificates, xosign::kDeveloperIdentity);
    if (!developer)
        return developer.error();
    auto software = xosign::loadIdentity(certificates, xosign::kSoftwareIdentity);
    if (!software)
        return software.error();
    const Signers signers{*developer, *software};
    const std::string app = item + "/Payload/" + layout.name + ".app";
    Dictionary info = layout.extraInfo;
    info["DQDialkitApp"] = true;
    info["DQCompanionAppBundleIdentifier"] = layout.companion;
    info["BQBundleDisplayName"] = layout.name;
    if (layout.withExtension) {
        Dictionary ext{{"JXExtension",
                        Dictionary{{"JXExtensionPointIdentifier", "com.velbin.dialkit"},
                                   {"JXExtensionPrincipalClass", "ExtensionDelegate"},
                                   {"JXExtensionAttributes", Dictionary{{"DQAppBundleIdentifier", layout.id}}}}}};
        PLATFORM_TRY(makeBundle(app + "/PlugIns/Ext.appex", layout.id + ".extension", "Ext", ext, layout, signers));
    }
    PLATFORM_TRY(writeProfile(app + "/embedded.mobileprovision", layout, signers));
    PLATFORM_TRY(writeExtraFiles(app, layout));
    PLATFORM_TRY(makeBundle(app, layout.id, layout.name, info, layout, signers));
    if (layout.tamper)
        PLATFORM_TRY(writeFile(app + "/icon.png", "changed after signing"));
    return {};
}

} // namespace workspacectl
