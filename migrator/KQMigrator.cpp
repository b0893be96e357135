#include "migrator/KQMigrator.h"

#include "migrator/KQPluginSpecifier.h"
#include "migrator/KQPluginWhitelist.h"
#include "platform/migration/KQEnvironmentCarryOver.h"
#include "platform/migration/KQLog.h"

#include <map>
#include <string_view>

namespace carryover {

using platform::migration::KQPluginFileSystemRep;
using RepIndex = std::map<std::string, std::shared_ptr<const KQPluginFileSystemRep>>;

namespace {

constexpr std::string_view kBundleSuffix = ".migrator";

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The valid bundles by identifier; a later one of the same identifier wins.
RepIndex indexDirectory(const std::vector<std::shared_ptr<KQPluginFileSystemRep>>& reps) {
    RepIndex index;
    for (const auto& rep : reps) {
        const std::string& name = rep->name();
        bool ignored = true;
        if (!name.starts_with(".") && endsWith(name, kBundleSuffix)) {
            if (rep->isBundleValid() && !rep->bundleIdentifier().empty()) {
                index[rep->bundleIdentifier()] = rep;
                ignored = false;
            } else {
                _KQLogFunc(3, "Error instantiating bundle for migration plugin %@", name);
            }
        }
        if (ignored)
            _KQLogFunc(7, "Ignoring plugin directory item: %@", name);
    }
    return index;
}

void appendPlugins(std::vector<std::shared_ptr<RelocatekitPlugin>>& plugins,
                   const platform::Array& specifiers, const RepIndex& index, bool withRecords,
                   bool userAgnostic) {
    for (const platform::Value& value : specifiers) {
        const platform::Dictionary& specifier = value.asDictionary();
        std::string identifier = kqps_identifier(specifier);
        auto found = withRecords ? index.find(identifier) : index.end();
        auto plugin = std::make_shared<RelocatekitPlugin>(
            identifier, found != index.end() ? found->second : nullptr, userAgnostic);
        plugin->setTimeEstimate(kqps_estimate(specifier));
        plugin->setTimeout(kqps_timeout(specifier));
        plugins.push_back(std::move(plugin));
    }
}

} // namespace

KQMigratorEnvironment KQMigratorEnvironment::system() {
    using platform::migration::KQEnvironment;
    return {
        [] { return platform::migration::deviceModeIsMultiUser(KQEnvironment::sharedInstance()); },
        [] {
            return platform::migration::userSessionIsSigninPane(KQEnvironment::sharedInstance());
        }};
}

KQMigrator::KQMigrator(KQMigratorEnvironment environment) : environment_(std::move(environment)) {}

bool KQMigrator::shouldRunUserAgnosticPlugins(const KQMigratorEnvironment& environment) {
    if (!environment.deviceModeIsMultiUser())
        return true;
    return environment.userSessionIsSigninPane();
}

bool KQMigrator::hasPlugins() const {
    std::lock_guard lock(mutex_);
    return hasPlugins_;
}

void KQMigrator::waitUntilPluginsListed() {
    std::unique_lock lock(mutex_);
    listed_.wait(lock, [this] { return listingCondition_ == 1; });
}

std::vector<std::shared_ptr<RelocatekitPlugin>> KQMigrator::_loadPlugins() {
    auto reps = KQPluginFileSystemRep::allReps();
    {
        // A later listing only refreshes the flag: waiting for condition 0 again would wait
        // forever.
        std::lock_guard lock(mutex_);
        hasPlugins_ = !reps.empty();
        listingCondition_ = 1;
    }
    listed_.notify_all();
    _KQLogFunc(7, "Found %@ items in migration plugin directory.",
               platform::Value(int64_t(reps.size())));

    const platform::Array& userAgnostic = KQPluginWhitelist::orderedUserAgnosticPluginSpecifiers();
    const platform::Array& userSpecific = KQPluginWhitelist::orderedUserSpecificPluginSpecifiers();
    bool runUserAgnostic = shouldRunUserAgnosticPlugins(environment_);
    if (runUserAgnostic)
        _KQLogFunc(6, "Will run user agnostic migration plugins");

    RepIndex index = indexDirectory(reps);
    std::vector<std::shared_ptr<RelocatekitPlugin>> plugins;
    plugins.reserve(userAgnostic.size() + userSpecific.size());
    appendPlugins(plugins, userAgnostic, index, runUserAgnostic, true);
    appendPlugins(plugins, userSpecific, index, true, false);

    int64_t gathered = 0;
    for (const auto& plugin : plugins) {
        if (plugin->existsAndShouldRun())
            ++gathered;
        else
            plugin->setTimeEstimate(0);
    }
    _KQLogFunc(7, "Gathered %@ migration plugins", platform::Value(gathered));
    return plugins;
}

} // namespace carryover
