#include "tools/watch/demo/MigrationSteps.h"

#include "migrator/KQMigratorProxy.h"
#include "migrator/launch/CarryoverServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/migration/KQPluginFileSystemRep.h"
#include "tools/watch/demo/DemoPrograms.h"
#include "tools/watch/demo/DemoRun.h"
#include "tools/watch/demo/DemoText.h"
#include "tools/watch/demo/DemoTools.h"
#include "tools/watch/demo/ToolOutput.h"

#include <filesystem>
#include <sys/stat.h>

namespace watch::demo {

namespace {

namespace fs = std::filesystem;
using platform::Dictionary;

// Two plug-ins of the user-specific table, both the fixture library, which answers YES.
constexpr const char* kPlugins[][2] = {
    {"usercontainers.migrator", "com.velbin.migration.usercontainers"},
    {"accounts.migrator", "com.velbin.migration.accounts"},
};

bool installPlugins(DemoRun& run) {
    const fs::path directory = run.hostPath(platform::migration::kKQPluginDirectoryPath);
    for (const auto& plugin : kPlugins) {
        const fs::path bundle = directory / plugin[0];
        std::error_code ec;
        fs::create_directories(bundle, ec);
        fs::copy_file(builtFile("migration_fixture_plugin"), bundle / "plugin.so",
                      fs::copy_options::overwrite_existing, ec);
        if (ec)
            return false;
        Dictionary info{{platform::migration::kKQPluginIdentifierKey, plugin[1]},
                        {platform::migration::kKQPluginLibraryKey, "plugin.so"}};
        if (!platform::writePropertyListFile((bundle / "Info.plist").string(), info,
                                             platform::PropertyListFormat::Xml))
            return false;
        ::chmod(bundle.c_str(), 0755);
        ::chmod((bundle / "Info.plist").c_str(), 0644);
        ::chmod((bundle / "plugin.so").c_str(), 0644);
    }
    return true;
}

std::vector<std::string> migrator(const std::vector<std::string>& request) {
    std::vector<std::string> args =
        signedAs("com.velbin.watch.migrate",
                 {"--entitlement", std::string(carryover::kKQMigratorAllowedEntitlement) + "=true",
                  "send", carryover::kKQMigratorServiceName});
    args.insert(args.end(), request.begin(), request.end());
    return args;
}

// A reply's value as the step prints it: strings as they are, a list joined.
std::string valueIn(const ToolResult& result, const std::string& key) {
    for (auto& value : propertyListsIn(result.out)) {
        const platform::Value* found = value.find(key);
        if (!found)
            continue;
        if (found->isString())
            return found->asString();
        if (!found->isArray())
            return found->description();
        std::vector<std::string> items;
        for (const auto& item : found->asArray())
            items.push_back(item.isString() ? item.asString() : item.description());
        return joined(items);
    }
    return {};
}

bool notified(DemoRun& run) {
    return DemoRun::awaitUntil([&] {
        return !linesWith(daemonLog(run, "com.velbin.agendamirrord"),
                          "Handling notification com.velbin.carryover.migrationDidFinish")
                    .empty();
    });
}

} // namespace

bool migrationStep(DemoRun& run) {
    // This build's own first migration, with no plug-in yet, records it as the last one.
    auto first =
        run.run("tubectl",
                migrator({"--set", "msgID=0", "--set", "checkNecessity=true", "--timeout", "120"}));
    if (!first.ok())
        return run.failed("the first migration did not answer", first);
    run.say("the first migration of this build had no plug-in to run: migrationResult " +
            valueIn(first, "migrationResult"));
    if (!installPlugins(run))
        return run.fail("the fixture plug-ins could not be installed");
    for (const char* command : {"down", "update", "up"}) {
        auto done = run.run("watch", {command, run.root()});
        if (!done.ok())
            return run.failed(std::string("`watch ") + command + "` failed", done);
        if (std::string(command) == "update")
            run.say("watch update: " + firstLine(done.out));
    }
    auto listed = run.run("tubectl", migrator({"--set", "msgID=1"}));
    if (!listed.ok())
        return run.failed("carryover did not list its plug-ins", listed);
    run.say("carryover (started by svcmgr for com.velbin.carryover) lists the plug-ins to run: " +
            valueIn(listed, "results"));
    auto migrated =
        run.run("tubectl",
                migrator({"--set", "msgID=0", "--set", "checkNecessity=true", "--timeout", "120"}));
    if (!migrated.ok())
        return run.failed("the migration did not answer", migrated);
    const std::string result = valueIn(migrated, "migrationResult");
    run.say("a migrate request that checks necessity ran them: migrationResult " + result +
            (result == "1" ? " (no plug-in reported a problem)" : ""));
    if (!notified(run))
        return run.fail("com.velbin.carryover.migrationDidFinish did not reach agendamirrord");
    run.say("com.velbin.carryover.migrationDidFinish was posted; agendamirrord handled it");
    // Kept for the new build: the upgrade, and the build it came from.
    auto disposition = run.run("tubectl", migrator({"--set", "msgID=6"}));
    auto previous = run.run("tubectl", migrator({"--set", "msgID=7"}));
    run.say("the user-data disposition is " + valueIn(disposition, "disposition") +
            " (an upgrade), from the build " + valueIn(previous, "previousBuildVersion"));
    return result == "1" || run.fail("the migration reported a problem");
}

} // namespace watch::demo
