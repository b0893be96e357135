/*
 * Serves app, plug-in and placeholder records out of the store, and announces to observers and
 * through notifications what was registered or removed. The store, the observer list and the
 * look-up tables have no lock of their own; work on them belongs on the registry queue, which the
 * public entry points assert. A change is written to the store first and announced only if that
 * succeeded. Look-ups by companion, plug-in identifier or plug-in folder use tables in memory that
 * are rebuilt after the store has changed. Records are handed out as copies, which callers can
 * keep after leaving the queue.
 */
#include "workspace/WSRegistry.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf8.h"
#include "platform/notify/Notify.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "platform/workspace/RNBundleFolders.h"
#include "platform/workspace/RNKeys.h"
#include "platform/workspace/RNProgressKeys.h"
#include "platform/workspace/WorkspaceProtocol.h"
#include "workspace/WSLog.h"

#include <cerrno>

namespace workspaced {

using platform::Array;
using platform::Dictionary;
using platform::Value;
namespace ws = platform::workspace;
namespace rec = platform::workspace::record;
namespace prog = platform::workspace::progress;
using ClientProto = ws::WorkspaceClientProtocol;

namespace {

constexpr int64_t kDefaultTotalUnitCount = 1000;

// An opened URL is kept in the store, which every change rewrites: what an unentitled caller
// leaves there is bounded.
constexpr size_t kOpenedURLMaxBytes = 8 * 1024;
// Measured on the binary property list encoding. Both limits are inclusive: a URL of exactly 8192
// bytes and options of exactly 16384 bytes are kept.
constexpr size_t kOpenedURLOptionsMaxBytes = 16 * 1024;

// Why the URL and options are not kept; empty when they may be.
std::string openedURLProblem(const std::string& url, const Value& options) {
    // The length test comes first, so the UTF-8 scan never runs over more than the limit.
    if (url.size() > kOpenedURLMaxBytes)
        return "URL longer than " + std::to_string(kOpenedURLMaxBytes) + " bytes";
    if (!platform::isValidUtf8(url))
        return "URL that is not UTF-8";
    auto encoded = platform::writeBinaryPropertyList(options);
    if (!encoded)
        return "options that are not a property list (" + encoded.error().localizedDescription() +
               ")";
    if (encoded->size() > kOpenedURLOptionsMaxBytes)
        return "options larger than " + std::to_string(kOpenedURLOptionsMaxBytes) + " bytes";
    return {};
}

// Logs the size and the reason but not the URL itself. Returning false lets recordOpenedURL end
// with a single return; the error pointer may be null.
bool openedURLRefused(const std::string& url, const std::string& why, platform::Error* error) {
    wsLog().error("Not recording an opened URL of %zu bytes: %{public}s", url.size(), why);
    if (error)
        *error = platform::Error::posix(EINVAL, "The URL was not recorded: " + why);
    return false;
}

std::optional<Dictionary> copyOf(const Dictionary* d) {
    return d ? std::optional<Dictionary>(*d) : std::nullopt;
}

Array pluginsOf(const Dictionary& app) {
    return platform::getOr<Array>(app, rec::addonkitPlugins, Array{});
}

bool isVPNPlugin(const Value& record) {
    return record.isDictionary() &&
           platform::getOr<std::string>(record.asDictionary(), rec::bundleType, "") ==
               ws::RNVPNPluginBundleType;
}

} // namespace

WSRegistry::WSRegistry(std::shared_ptr<platform::dispatch::Queue> queue, std::string storePath)
    : queue_(std::move(queue)), store_(std::move(storePath)) {}

// Drawing a new UUID changes every later changeStamp, so a stamp from before the load cannot match
// one from after it even at an equal sequence number.
void WSRegistry::load() {
    platform::dispatch::assertOnQueue(queue_);
    store_.load();
    // What was loaded may differ from what stood under the same sequence number before.
    loadedAs_ = platform::Uuid::random();
}

// Two equal stamps mean the same load and the same sequence number. The form is the load's UUID, a
// slash and the number, such as <uuid>/42.
std::string WSRegistry::changeStamp() const {
    platform::dispatch::assertOnQueue(queue_);
    return loadedAs_.string() + "/" + std::to_string(store_.sequenceNumber());
}

// An installed app takes precedence over a placeholder of the same identifier unless only
// placeholders are asked for. The parallel-placeholder flag is worked out at each call and set on
// the returned copy, so it is not saved and cannot go stale in the store.
std::optional<Dictionary> WSRegistry::record(const std::string& id, bool placeholderOnly) const {
    platform::dispatch::assertOnQueue(queue_);
    if (placeholderOnly)
        return copyOf(store_.placeholder(id));
    if (auto app = copyOf(store_.application(id))) {
        (*app)[rec::hasParallelPlaceholder] = store_.placeholder(id) != nullptr;
        return app;
    }
    return copyOf(store_.placeholder(id));
}

// Rebuilds the look-up tables when the store's UUID or sequence number differs from those of the
// last build; otherwise a look-up costs just this comparison. It is const because the tables are
// only a cache of what the store holds.
void WSRegistry::indexIfChanged() const {
    const std::pair<platform::Uuid, uint64_t> now{store_.knowledgeUUID(), store_.sequenceNumber()};
    if (indexedAt_ == now)
        return;
    appByCompanion_.clear();
    appByPlugIn_.clear();
    appByPlugInFolder_.clear();
    // Folders resolved before are kept only while a plug-in still lies there.
    std::map<std::string, std::string> resolvedBefore;
    // After the swap the kept map is empty, and paths still in use are moved back one by one
    // below. Uninstalled plug-ins thus drop out, while the others are not resolved again.
    resolvedBefore.swap(resolvedFolders_);
    // The first app in the store's order wins, as a walk of the store would find it.
    for (const auto& [key, value] : store_.applications()) {
        if (!value.isDictionary())
            continue;
        const Dictionary& app = value.asDictionary();
        if (const std::string* companion =
                platform::get<std::string>(app, rec::companionApplicationIdentifier))
            appByCompanion_.try_emplace(*companion, key);
        const Array plugins = pluginsOf(app);
        // The index is the position in the whole array, skipped entries included, because plugInAt
        // uses it on the unfiltered array.
        for (size_t i = 0; i < plugins.size(); ++i) {
            if (!plugins[i].isDictionary())
                continue;
            const Dictionary& plugin = plugins[i].asDictionary();
            if (const std::string* id = platform::get<std::string>(plugin, rec::bundleIdentifier))
                appByPlugIn_.try_emplace(*id, key, i);
            if (const std::string* path = platform::get<std::string>(plugin, rec::bundleURL)) {
                auto held = resolvedBefore.find(*path);
                if (held != resolvedBefore.end())
                    resolvedFolders_.insert(resolvedBefore.extract(held));
                // try_emplace keeps an entry that is already there, so a second app claiming the
                // same folder does not replace the first.
                appByPlugInFolder_.try_emplace(folderKey(*path), key, i);
            }
        }
    }
    indexedAt_ = now;
}

std::optional<Dictionary> WSRegistry::recordForCompanion(const std::string& id) const {
    platform::dispatch::assertOnQueue(queue_);
    indexIfChanged();
    auto found = appByCompanion_.find(id);
    if (found == appByCompanion_.end())
        return std::nullopt;
    return copyOf(store_.application(found->second));
}

// /proc names a running executable by its resolved path, so folders are kept resolved too;
// one that cannot be resolved (not there) is kept as written.
std::string WSRegistry::folderKey(const std::string& bundlePath) const {
    auto held = resolvedFolders_.find(bundlePath);
    if (held != resolvedFolders_.end())
        return held->second;
    std::string key = ws::RNResolvedBundleFolder(bundlePath);
    resolvedFolders_.emplace(bundlePath, key);
    return key;
}

std::pair<std::optional<Dictionary>, std::optional<Dictionary>>
WSRegistry::plugInAt(const std::pair<std::string, size_t>& where) const {
    const Dictionary* app = store_.application(where.first);
    if (!app)
        return {std::nullopt, std::nullopt};
    // The position is valid only for the store state the tables were built from, so callers run
    // indexIfChanged just before, in the same turn on the queue. The pair holds the containing app
    // first, then the plug-in.
    const Array plugins = pluginsOf(*app);
    return {*app, plugins.at(where.second).asDictionary()};
}

std::pair<std::optional<Dictionary>, std::optional<Dictionary>>
WSRegistry::plugInRecord(const std::string& id) const {
    platform::dispatch::assertOnQueue(queue_);
    indexIfChanged();
    auto found = appByPlugIn_.find(id);
    if (found == appByPlugIn_.end())
        return {std::nullopt, std::nullopt};
    return plugInAt(found->second);
}

// Walks up from the path, so the look-up costs its depth, not the number of plug-ins.
std::pair<std::optional<Dictionary>, std::optional<Dictionary>>
WSRegistry::plugInRecordHolding(const std::string& path) const {
    platform::dispatch::assertOnQueue(queue_);
    indexIfChanged();
    // The first folder in the list that belongs to a plug-in ends the search. For an executable at
    // /a/App.app/PlugIns/E.appex/E, the entry that matches is the one for the E.appex folder.
    for (const std::string& folder : ws::RNFoldersHolding(path)) {
        auto found = appByPlugInFolder_.find(folder);
        if (found != appByPlugInFolder_.end())
            return plugInAt(found->second);
    }
    return {std::nullopt, std::nullopt};
}

// Types without a branch here give an empty array. The type for all returns apps and placeholders
// but not plug-ins as separate entries, since these are nested in their apps' records.
Array WSRegistry::records(int64_t type) const {
    platform::dispatch::assertOnQueue(queue_);
    Array out;
    if (type == ws::kRNBundleTypeAll)
        for (const auto& [key, value] : store_.applications())
            out.push_back(value);
    // One loop serves two opposite filters: for VPN plug-ins the comparison keeps the entries
    // where isVPNPlugin is true, for installed applications those where it is false.
    if (type == ws::kRNBundleTypeInstalledApplications || type == ws::kRNBundleTypeVPNPlugins)
        for (const auto& [key, value] : store_.applications())
            if (isVPNPlugin(value) == (type == ws::kRNBundleTypeVPNPlugins))
                out.push_back(value);
    if (type == ws::kRNBundleTypePlugIns)
        for (const auto& [key, value] : store_.applications())
            if (value.isDictionary())
                for (const Value& plugin : pluginsOf(value.asDictionary()))
                    out.push_back(plugin);
    if (type == ws::kRNBundleTypeAll || type == ws::kRNBundleTypePlaceholders)
        for (const auto& [key, value] : store_.placeholders())
            out.push_back(value);
    return out;
}

void WSRegistry::observe(const std::shared_ptr<platform::tube::Connection>& connection) {
    platform::dispatch::assertOnQueue(queue_);
    // Removing the connection first keeps it in the list once however often it registers, so it is
    // told of a change once. Only a weak reference is kept, so observing does not keep a
    // connection alive.
    stopObserving(connection);
    observers_.push_back(connection);
}

void WSRegistry::stopObserving(const std::shared_ptr<platform::tube::Connection>& connection) {
    platform::dispatch::assertOnQueue(queue_);
    std::erase_if(observers_, [&](const auto& weak) {
        auto held = weak.lock();
        return !held || held == connection;
    });
}

// Progress exists only beside a placeholder. Asking again for the phase already stored returns it
// with its counts, while another phase starts afresh at 0 of 1000 and replaces the old one. A
// fresh state that cannot be saved is not returned.
std::optional<Dictionary> WSRegistry::progress(const std::string& id, int64_t phase) {
    platform::dispatch::assertOnQueue(queue_);
    if (!store_.placeholder(id))
        return std::nullopt;
    if (const Dictionary* kept = store_.progress(id);
        kept && platform::getOr<int64_t>(*kept, prog::phase, -1) == phase)
        return *kept;
    Dictionary fresh{{prog::phase, phase},
                     {prog::installState, ws::kRNInstallStateExtracting},
                     {prog::totalUnitCount, kDefaultTotalUnitCount},
                     {prog::completedUnitCount, int64_t(0)},
                     {prog::phaseFinished, false}};
    if (!store_.putProgress(id, fresh))
        return std::nullopt;
    return fresh;
}

// Needs both the placeholder and a state that progress() created before. Keys missing from the
// client's dictionary keep their stored value: sending only a completed count of 400 leaves the
// total at 1000. The phase and its finished flag are not taken from the client.
bool WSRegistry::setProgress(const std::string& id, const Dictionary& state) {
    platform::dispatch::assertOnQueue(queue_);
    const Dictionary* kept = store_.progress(id);
    if (!store_.placeholder(id) || !kept)
        return false;
    Dictionary updated = *kept;
    // Only the counts and the state are the client's to change.
    for (const char* key : {prog::installState, prog::totalUnitCount, prog::completedUnitCount})
        if (auto v = platform::get<int64_t>(state, key))
            updated[key] = *v;
    return store_.putProgress(id, std::move(updated));
}

// A report for a phase other than the stored one is refused, so a late message from an earlier
// phase cannot mark the current one finished.
bool WSRegistry::phaseFinished(const std::string& id, int64_t phase) {
    platform::dispatch::assertOnQueue(queue_);
    const Dictionary* kept = store_.progress(id);
    if (!kept || platform::getOr<int64_t>(*kept, prog::phase, -1) != phase)
        return false;
    Dictionary updated = *kept;
    updated[prog::phaseFinished] = true;
    return store_.putProgress(id, std::move(updated));
}

bool WSRegistry::recordOpenedURL(const std::string& url, const Value& options,
                                 platform::Error* error) {
    platform::dispatch::assertOnQueue(queue_);
    const std::string problem = openedURLProblem(url, options);
    if (!problem.empty())
        return openedURLRefused(url, problem, error);
    if (!store_.appendOpenedURL(Dictionary{{"URL", url}, {"Options", options}}))
        return openedURLRefused(url, "the registry store could not be saved", error);
    return true;
}

// The announcement reads the record back from the store, so it must follow a successful save.
// Callers that need to save without telling anyone use saveApplication alone.
bool WSRegistry::registerApplication(const std::string& id, Dictionary record) {
    if (!saveApplication(id, std::move(record)))
        return false;
    announceApplication(id);
    return true;
}

bool WSRegistry::saveApplication(const std::string& id, Dictionary record) {
    platform::dispatch::assertOnQueue(queue_);
    return store_.putApplication(id, std::move(record));
}

// Does nothing when the store has no such app, so an identifier that was never saved is not
// announced.
void WSRegistry::announceApplication(const std::string& id) {
    platform::dispatch::assertOnQueue(queue_);
    if (!store_.application(id))
        return;
    tell(Change::Installed, Array{*store_.application(id)});
    post(Change::Installed, false, id);
}

bool WSRegistry::registerPlaceholder(const std::string& id, Dictionary record) {
    platform::dispatch::assertOnQueue(queue_);
    if (!store_.putPlaceholder(id, std::move(record)))
        return false;
    tell(Change::Installed, Array{*store_.placeholder(id)});
    post(Change::Installed, true, id);
    return true;
}

bool WSRegistry::unregisterPlaceholder(const std::string& id) {
    platform::dispatch::assertOnQueue(queue_);
    // The copy is taken before the removal because observers are sent the full record of what has
    // gone.
    auto gone = copyOf(store_.placeholder(id));
    if (!gone || !store_.removePlaceholder(id))
        return false;
    tell(Change::Uninstalled, Array{*gone});
    post(Change::Uninstalled, true, id);
    return true;
}

bool WSRegistry::unregisterApplication(const std::string& id) {
    platform::dispatch::assertOnQueue(queue_);
    auto gone = copyOf(store_.application(id));
    if (!gone || !store_.removeApplication(id))
        return false;
    // A placeholder of the same identifier goes with the app without an announcement of its own;
    // the one posted below is for the app.
    if (store_.placeholder(id))
        store_.removePlaceholder(id);
    tell(Change::Uninstalled, Array{*gone});
    post(Change::Uninstalled, false, id);
    // This further event is posted for apps alone; unregisterPlaceholder has no counterpart to it.
    platform::notify::postWithUserInfo(ws::kApplicationUninstalledEvent,
                                       Dictionary{{"bundleIDs", Array{Value(id)}}});
    return true;
}

void WSRegistry::tell(Change change, const Array& records) {
    // Connections that have gone away are dropped here too, so the list does not depend on each
    // client calling stopObserving.
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : observers_) {
        auto connection = weak.lock();
        platform::tube::Proxy<ClientProto> client(connection);
        if (change == Change::Installed)
            client.call<ClientProto::DidInstall>(records);
        else
            client.call<ClientProto::DidUninstall>(records);
    }
}

// The notification carries identifiers and the placeholder flag, not the records; those go only to
// the observers through tell(). Removing app X posts the unregistered name with isPlaceholder
// false and bundleIDs holding X.
void WSRegistry::post(Change change, bool placeholder, const std::string& id) {
    const char* name = change == Change::Installed ? ws::kRunbookApplicationRegistered
                                                   : ws::kRunbookApplicationUnregistered;
    platform::notify::postWithUserInfo(
        name, Dictionary{{"isPlaceholder", placeholder}, {"bundleIDs", Array{Value(id)}}});
    wsLog().notice("Posted %{public}s for %{public}s", std::string(name), id);
}

} // namespace workspaced
