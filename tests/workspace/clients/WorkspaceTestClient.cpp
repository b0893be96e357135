// A client of the application registry for the process tests, signed at build time as each
// caller. Prints what it learnt as an XML property list.
//   workspace_client install PATH [OPTIONS.plist]   {"ok", "error", "progress": [...]}
//   workspace_client uninstall ID [OPTIONS.plist]   {"ok", "error"}
//   workspace_client record ID [placeholder]        {"record"} when there is one
//   workspace_client list TYPE                      {"records": [...]}
//   workspace_client knowledge                      {"uuid", "sequence"}
//   workspace_client rebuild                        {"uuid"}
//   workspace_client progress ID                    {"states": [...], "finished"}
//   workspace_client watch ID READY-FILE            {"installed": [ids...]} once ID was heard
//   workspace_client exec-mid-install PATH          execs /bin/true once the install is asked
//   workspace_client coordinate ID ARCHIVE [bad-hash] a coordinator given all four parts, the
//                                                   archive streamed into its promised transfer
//                                                   {"created", "finished", "completed",
//                                                   "canceled"}
//   workspace_client prepare ID                     a coordinator with placeholder and options
//   workspace_client coordinators                   {"coordinators": [...]}
//   workspace_client md2 ID                         {"refused"}: a transfer hashed with MD2
//   workspace_client coordinated-uninstall ID       {"ok", "error"}
//   workspace_client mx EXTENSION COMPANION APP     the hosting service's answers
//   workspace_client open-url URL [OPTIONS.plist]      {"ok", "error"}
//   workspace_client capabilities CAPS.plist [OPTIONS.plist]
//                                                   the framework's capability check
//                                                   {"answer"} or {"error"}
//   workspace_client catalog ID                     a coordinator whose asset comes from the
//                                                   catalog {"catalogResult", "queryResult",
//                                                   "downloadResult", "completed", "canceled"}
#include "platform/assets/KXAsset.h"
#include "platform/assets/KXAssetQuery.h"
#include "platform/digest/Digest.h"
#include "platform/extractor/FQExtractorOptions.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "platform/workspace/Berthkit.h"
#include "platform/workspace/MXCompanionConnection.h"
#include "platform/workspace/MXWristelApplicationManagerConnection.h"
#include "platform/workspace/OWInitiatingAppInstallCoordinator.h"
#include "platform/workspace/RNApplicationWorkspace.h"
#include "platform/workspace/WorkspaceProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace platform;
using namespace platform::workspace;

static int print(const Dictionary& reply) {
    auto xml = writeXmlPropertyList(Value(reply));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    std::fflush(stdout);
    return 0;
}

static Value optionsArgument(int argc, char** argv) {
    if (argc < 4)
        return Value();
    auto read = readPropertyListFile(argv[3]);
    return read ? *read : Value();
}

static Dictionary describe(const Error& e) {
    Dictionary out{{"code", e.code()}, {"domain", e.domain()}, {"description", e.localizedDescription()}};
    if (const std::string* legacy = get<std::string>(e.userInfo(), "LegacyErrorString"))
        out["legacy"] = *legacy;
    return out;
}

static Dictionary runInstall(bool install, int argc, char** argv) {
    auto& workspace = RNApplicationWorkspace::defaultWorkspace();
    std::optional<std::string> item;
    if (argc > 2 && std::strcmp(argv[2], "--none") != 0)
        item = argv[2];
    Array progress;
    std::mutex m;
    auto block = [&](const Dictionary& p) {
        std::lock_guard lock(m);
        progress.push_back(p);
    };
    Error error;
    bool ok = install ? workspace.installApplication(item, optionsArgument(argc, argv), &error, block)
                      : workspace.uninstallApplication(item.value_or(""), optionsArgument(argc, argv),
                                                       &error, block);
    Dictionary out{{"ok", ok}};
    std::lock_guard lock(m);
    out["progress"] = progress;
    if (!ok)
        out["error"] = describe(error);
    return out;
}

class Watcher : public RNApplicationWorkspaceObserverProtocol {
public:
    void applicationsDidInstall(const ProxyList& proxies) override {
        std::lock_guard lock(m);
        for (const auto& p : proxies)
            installed.push_back(Value(p->bundleIdentifier().value_or("")));
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    Array installed;
};

static Dictionary watch(int argc, char** argv) {
    if (argc < 4)
        return {{"failed", "usage"}};
    const std::string last = argv[2];
    auto watcher = std::make_shared<Watcher>();
    RNApplicationWorkspace::defaultWorkspace().addObserver(watcher);
    (void)writeFileAtomically(argv[3], "ready");
    std::unique_lock lock(watcher->m);
    watcher->cv.wait(lock, [&] {
        return !watcher->installed.empty() && watcher->installed.back().asString() == last;
    });
    return {{"installed", watcher->installed}};
}

static Dictionary progressSteps(const std::string& id) {
    auto& workspace = RNApplicationWorkspace::defaultWorkspace();
    auto placeholder = workspace.applicationProxyForIdentifier(id, true);
    auto progress = workspace.installProgressForApplication(placeholder, 0);
    if (!progress)
        return {{"failed", "no progress"}};
    Array states{Value(progress->installState())};
    progress->setCompletedUnitCount(progress->totalUnitCount());
    progress->setInstallState(kRNInstallStateArchiveComplete);
    // Asked again: the change was written through.
    auto again = workspace.installProgressForApplication(placeholder, 0);
    states.push_back(Value(again ? again->installState() : -1));
    bool finished = workspace.installPhaseFinishedForProgress(progress);
    return {{"states", states}, {"finished", finished},
            {"completed", again ? again->completedUnitCount() : -1}};
}

// The install asked for, then this process gone before the answer.
static int execMidInstall(const std::string& path) {
    using P = WorkspaceDaemonProtocol;
    auto connection = tube::Connection::create(kWorkspaceServiceName);
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    std::promise<void> sent;
    tube::Proxy<P>(connection).call<P::Knowledge>([&](Uuid, uint64_t) { sent.set_value(); },
                                                  [&](const Error&) { sent.set_value(); });
    sent.get_future().wait();
    tube::Proxy<P>(connection).call<P::Install>(std::optional<std::string>(path), Value(),
                                                std::string("1"), [](bool, tube::MaybeError) {},
                                                [](const Error&) {});
    ::execl("/bin/true", "true", static_cast<char*>(nullptr));
    return 70;
}

// The client identifier the phone-side install conduit uses.
static constexpr uint64_t kClient = 4;
static constexpr size_t kChunk = 64 * 1024;

class CoordinatorWatcher : public OWAppInstallCoordinatorObserverProtocol {
public:
    void coordinatorDidCompleteSuccessfully(const std::shared_ptr<OWInitiatingAppInstallCoordinator>&) override {
        note(true);
    }
    void coordinatorCanceledWithReason(const std::shared_ptr<OWInitiatingAppInstallCoordinator>&,
                                       const std::optional<Error>&) override {
        note(false);
    }
    bool waitForOne() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return completed + canceled > 0; });
    }
    std::mutex m;
    std::condition_variable cv;
    int64_t completed = 0, canceled = 0;

private:
    void note(bool done) {
        std::lock_guard lock(m);
        (done ? completed : canceled)++;
        cv.notify_all();
    }
};

static std::shared_ptr<OWInitiatingAppInstallCoordinator> prepared(const std::string& id, bool* created) {
    Error error;
    auto c = OWInitiatingAppInstallCoordinator::coordinatorForAppWithBundleID(id, kClient, true, created, &error);
    if (!c)
        return nullptr;
    if (!c->hasPlaceholderPromise())
        c->setPlaceholderPromise(OWPlaceholder::placeholderForRemovableSystemAppWithBundleID(id, kClient, 1, &error),
                                 &error);
    if (!c->hasInitialODRAssetPromises())
        c->setInitialODRAssetPromises(Array{}, &error);
    if (!c->hasInstallOptions()) {
        ZEInstallOptions options;
        options.setInstallTargetType(1);
        options.setRnInstallType(1);
        options.setSystemAppInstall(true);
        c->setInstallOptions(options, &error);
    }
    return c;
}

// What the catalog gives with an asset: its SHA-256 chunk digests, one after the other.
static Dictionary hashedOptions(const std::string& archive, bool corrupt) {
    std::string digests;
    for (size_t at = 0; at < archive.size(); at += kChunk) {
        auto d = Digest::compute(DigestAlgorithm::SHA256, std::string_view(archive).substr(at, kChunk));
        if (d)
            digests.append(d->begin(), d->end());
    }
    if (corrupt && !digests.empty())
        digests[0] = char(digests[0] ^ 0xff);
    return {{extractor::FQExtractorOptionsHashType, int64_t(extractor::FQExtractorHashTypeSHA256)},
            {extractor::FQExtractorOptionsHashesArray, Array{Value(Data(digests.begin(), digests.end()))}},
            {extractor::FQExtractorOptionsHashedChunkSize, uint64_t(kChunk)}};
}

static Dictionary coordinate(const std::string& id, const std::string& path, bool badHash) {
    auto archive = readFile(path);
    if (!archive)
        return {{"failed", "no archive"}};
    bool created = false;
    auto c = prepared(id, &created);
    if (!c)
        return {{"failed", "no coordinator"}};
    auto transfer = OWPromisedSpoolarchiveTransfer::initWithName(id, kClient, hashedOptions(*archive, badHash),
                                                                 archive->size(), archive->size());
    Error error;
    if (!transfer || !c->setAppAssetPromise(transfer, &error))
        return {{"failed", "no transfer"}};
    auto watcher = std::make_shared<CoordinatorWatcher>();
    c->setObserver(watcher);
    std::optional<Error> failed;
    for (size_t at = 0; at < archive->size() && !failed; at += kChunk) {
        std::promise<std::optional<Error>> supplied;
        std::string_view chunk = std::string_view(*archive).substr(at, kChunk);
        transfer->supplyBytes(Data(chunk.begin(), chunk.end()),
                              [&](std::optional<Error> e, bool) { supplied.set_value(e); });
        failed = supplied.get_future().get();
    }
    if (!failed) {
        std::promise<std::optional<Error>> finished;
        transfer->finishStreamWithCompletionBlock([&](std::optional<Error> e) { finished.set_value(e); });
        failed = finished.get_future().get();
    }
    if (failed)
        c->cancelForReason(*failed);
    watcher->waitForOne();
    std::lock_guard lock(watcher->m);
    Dictionary out{{"created", created}, {"completed", watcher->completed}, {"canceled", watcher->canceled}};
    if (failed)
        out["finished"] = describe(*failed);
    return out;
}

static Dictionary hosting(const std::string& extension, const std::string& companion, const std::string& app) {
    MXCompanionConnection identifiers;
    Dictionary out;
    if (auto c = identifiers.companionApplicationBundleIdentifierForExtensionIdentifier(extension))
        out["companion"] = *c;
    if (auto e = identifiers.extensionIdentifieForCompanionApplicationBundleIdentifier(companion))
        out["extension"] = *e;
    // Left alive until the process exits: a UI-state report that comes after the answer must
    // still find its observer and what it writes to.
    auto* manager = new MXWristelApplicationManagerConnection;
    manager->fetchExtensionCapabilitiesForAppBundleID(
        app, [&](const std::optional<Dictionary>& d, const std::optional<Error>&) {
            if (d)
                out["capabilities"] = *d;
        });
    auto heard = std::make_shared<std::promise<Dictionary>>();
    auto once = std::make_shared<std::once_flag>();
    manager->startObservingDialkitApplicationUIActiveStateInfo(
        {}, 15, [heard, once, app](const std::optional<Dictionary>& info, const std::optional<Error>&) {
            if (info && info->count(app))
                std::call_once(*once, [&] { heard->set_value(*info); });
        });
    manager->addObservedDialkitApplicationUIActiveState(app);
    auto future = heard->get_future();
    if (future.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        out["uiStates"] = future.get();
    return out;
}

static constexpr const char* kSystemAppAssets = "com.velbin.Kitshelf.SystemApp";

template <class F> static int64_t waited(F start) {
    std::promise<int64_t> result;
    start([&](int64_t code) { result.set_value(code); });
    return result.get_future().get();
}

// The asset steps of an install started from the phone: the catalog, the app's asset, and
// its archive streamed into the coordinator's promised transfer.
static Dictionary fromCatalog(const std::string& id) {
    bool created = false;
    auto c = prepared(id, &created);
    if (!c)
        return {{"failed", "no coordinator"}};
    auto watcher = std::make_shared<CoordinatorWatcher>();
    c->setObserver(watcher);
    Dictionary out;
    out["catalogResult"] = waited([](auto done) { assets::KXAsset::startCatalogDownload(kSystemAppAssets, done); });
    auto query = assets::KXAssetQuery::initWithType(kSystemAppAssets);
    query->addKeyValuePair("AppBundleID", id);
    query->augmentResultsWithState(true);
    out["queryResult"] = waited([&](auto done) { query->queryMetaData(done); });
    auto results = query->results();
    if (results.empty())
        return out;
    auto maker = [c, id](const std::string&, int64_t hashType, const Data& hashes, uint64_t chunkSize,
                         uint64_t space) -> std::shared_ptr<assets::KXStreamingExtractor> {
        Dictionary options{{extractor::FQExtractorOptionsHashType, hashType},
                           {extractor::FQExtractorOptionsHashesArray, Array{Value(hashes)}},
                           {extractor::FQExtractorOptionsHashedChunkSize, chunkSize}};
        auto transfer = OWPromisedSpoolarchiveTransfer::initWithName(id, kClient, options, chunkSize, space);
        Error error;
        if (!transfer || !c->setAppAssetPromise(transfer, &error))
            return nullptr;
        return transfer;
    };
    const int64_t downloaded =
        waited([&](auto done) { results.front()->startDownloadWithExtractor(maker, done); });
    out["downloadResult"] = downloaded;
    if (downloaded == 0)
        watcher->waitForOne();
    std::lock_guard lock(watcher->m);
    out["completed"] = watcher->completed;
    out["canceled"] = watcher->canceled;
    return out;
}

static Dictionary checkCapabilities(int argc, char** argv) {
    auto capabilities = readPropertyListFile(argv[2]);
    if (!capabilities)
        return {{"failed", "no capabilities"}};
    Error error;
    auto answer =
        BerthkitCheckCapabilitiesMatch(*capabilities, optionsArgument(argc, argv), &error);
    if (!answer)
        return {{"error", describe(error)}};
    return {{"answer", *answer}};
}

static Dictionary coordinators() {
    Array all;
    Error error;
    OWInitiatingAppInstallCoordinator::enumerateCoordinatorsWithBlock(
        [&](const std::shared_ptr<OWInitiatingAppInstallCoordinator>& c) { all.push_back(c->record()); }, &error);
    return {{"coordinators", all}};
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    if (std::strcmp(argv[1], "exec-mid-install") == 0 && argc > 2)
        return execMidInstall(argv[2]);
    const std::string command = argv[1];
    auto& workspace = RNApplicationWorkspace::defaultWorkspace();
    Dictionary out;
    if (command == "install" || command == "uninstall") {
        out = runInstall(command == "install", argc, argv);
    } else if (command == "record" && argc > 2) {
        auto proxy = workspace.applicationProxyForIdentifier(argv[2], argc > 3);
        if (proxy)
            out["record"] = proxy->record();
    } else if (command == "list" && argc > 2) {
        Array records;
        workspace.enumerateBundlesOfType(std::atoll(argv[2]), [&](std::shared_ptr<RNApplicationProxy> p) {
            records.push_back(p->record());
        });
        out["records"] = records;
    } else if (command == "knowledge") {
        Uuid uuid;
        uint64_t sequence = 0;
        if (workspace.getKnowledgeUUID(&uuid, &sequence))
            out = {{"uuid", uuid.string()}, {"sequence", sequence}};
    } else if (command == "rebuild") {
        if (auto uuid = workspace.rebuildStoreForTesting())
            out["uuid"] = uuid->string();
    } else if (command == "progress" && argc > 2) {
        out = progressSteps(argv[2]);
    } else if (command == "coordinate" && argc > 3) {
        out = coordinate(argv[2], argv[3], argc > 4);
    } else if (command == "prepare" && argc > 2) {
        bool created = false;
        auto c = prepared(argv[2], &created);
        if (c)
            out = {{"created", created}, {"record", c->record()}};
    } else if (command == "coordinators") {
        out = coordinators();
    } else if (command == "md2" && argc > 2) {
        Dictionary options{{extractor::FQExtractorOptionsHashType, int64_t(extractor::FQExtractorHashTypeMD2)},
                           {extractor::FQExtractorOptionsHashesArray, Array{Value(Data(16, 0))}},
                           {extractor::FQExtractorOptionsHashedChunkSize, uint64_t(kChunk)}};
        out = {{"refused", OWPromisedSpoolarchiveTransfer::initWithName(argv[2], kClient, options, 1, 1) == nullptr}};
    } else if (command == "coordinated-uninstall" && argc > 2) {
        std::optional<Error> failed;
        OWAppInstallCoordinator::uninstallAppWithBundleID(argv[2], false,
                                                          [&](std::optional<Error> e) { failed = e; });
        out = {{"ok", !failed}};
        if (failed)
            out["error"] = describe(*failed);
    } else if (command == "catalog" && argc > 2) {
        out = fromCatalog(argv[2]);
    } else if (command == "mx" && argc > 4) {
        out = hosting(argv[2], argv[3], argv[4]);
    } else if (command == "open-url" && argc > 2) {
        Error error;
        const bool opened = RNApplicationWorkspace::defaultWorkspace().openURL(
            argv[2], optionsArgument(argc, argv), &error);
        out = {{"ok", opened}};
        if (!opened)
            out["error"] = describe(error);
    } else if (command == "capabilities" && argc > 2) {
        out = checkCapabilities(argc, argv);
    } else if (command == "watch") {
        out = watch(argc, argv);
    } else {
        return 64;
    }
    int status = print(out);
    std::_Exit(status);
}
