// The system-app installer over fakes of install coordination, the asset catalog and the
// registry: the coordinator's four parts, the asset's road from query to transfer, each
// failure, the coordinators taken back at start, and the bounds on waiting and retrying.
#include "appinstall/FRYAppAssetDownloadAttempt.h"
#include "appinstall/FRYErrors.h"
#include "appinstall/FRYWristelApplicationInstaller.h"
#include "platform/assets/KXAssetResults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "tests/installhelper/ZELogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

namespace {

namespace assets = platform::assets;
namespace extractor = platform::extractor;
namespace ws = platform::workspace;
using appinstall::FRYAppAssetDownloadAttempt;
using appinstall::FRYApplicationInstallerEnvironment;
using appinstall::FRYWristelApplicationInstaller;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Error;
using platform::Value;

constexpr const char* kApp = "com.velbin.weather";

// A coordinator as install coordination keeps it: parts set once, an end told to its observer.
class FakeCoordinator : public ws::OWInitiatingAppInstallCoordinator {
public:
    FakeCoordinator(const std::string& id, uint64_t creator)
        : OWInitiatingAppInstallCoordinator(Dictionary{{"bundleID", id}, {"creatorIdentifier", creator}}), id_(id),
          creator_(creator) {}

    std::string bundleID() const override { return id_; }
    uint64_t creatorIdentifier() const override { return creator_; }
    std::optional<Error> error() const override { return locked([&] { return error_; }); }
    bool isComplete() const override { return locked([&] { return complete_; }); }
    // Clearing the observer with an empty pointer counts as well, so observerSets of 0 proves that
    // the installer never touched this coordinator.
    void setObserver(const std::weak_ptr<ws::OWAppInstallCoordinatorObserverProtocol>& o) override {
        locked([&] {
            observer_ = o;
            ++observerSets;
            return 0;
        });
    }
    bool hasPlaceholderPromise() const override { return has("placeholder"); }
    std::shared_ptr<ws::OWPlaceholder> placeholderPromiseWithError(Error*) const override {
        // The interface makes this method const, hence the cast to count the read. The look-up
        // below throws if there is no placeholder, so a caller has to ask hasPlaceholderPromise
        // first.
        ++const_cast<FakeCoordinator*>(this)->placeholderReads;
        return ws::OWPlaceholder::fromDictionary(locked([&] { return parts_.at("placeholder").asDictionary(); }));
    }
    bool setPlaceholderPromise(const std::shared_ptr<ws::OWPlaceholder>& p, Error* e) override {
        return set("placeholder", Value(p->dictionary()), e);
    }
    bool hasInitialODRAssetPromises() const override { return has("odr"); }
    bool setInitialODRAssetPromises(const Array& a, Error* e) override { return set("odr", Value(a), e); }
    bool hasInstallOptions() const override { return has("options"); }
    bool setInstallOptions(const ws::ZEInstallOptions& o, Error* e) override {
        return set("options", Value(o.dictionary()), e);
    }
    bool hasAppAssetPromise() const override { return has("asset"); }
    bool setAppAssetPromise(const std::shared_ptr<ws::OWPromisedSpoolarchiveTransfer>& t, Error* e) override {
        return set("asset", Value(t->dictionary()), e);
    }
    // Each reason is recorded, but only the first becomes the error and reaches the observer. Two
    // cancels give two entries in cancellations and one callback, so a test can tell a repeated
    // cancel from a single one.
    void cancelForReason(const Error& reason) override {
        std::shared_ptr<ws::OWAppInstallCoordinatorObserverProtocol> observer;
        {
            std::lock_guard lock(m_);
            cancellations.push_back(reason);
            if (error_)
                return;
            error_ = reason;
            // The observer is pinned under the lock and called after it is released, because its
            // callback may ask for the error or reset the observer, and both take the same mutex.
            observer = observer_.lock();
        }
        if (observer)
            observer->coordinatorCanceledWithReason(std::static_pointer_cast<OWInitiatingAppInstallCoordinator>(
                                                        shared_from_this()),
                                                    reason);
    }
    // Ends the coordinator from the test's side. The observer is told on the calling thread, so
    // tests drain the queue before they look at what the installer made of it.
    void completeNow() {
        std::shared_ptr<ws::OWAppInstallCoordinatorObserverProtocol> observer;
        {
            std::lock_guard lock(m_);
            complete_ = true;
            observer = observer_.lock();
        }
        if (observer)
            observer->coordinatorDidCompleteSuccessfully(shared_from_this());
    }
    // Leaves setOrder_ alone, so setParts() lists just what the installer added, while the has...
    // methods see the part as present. Tests call it before the installer starts.
    void givePart(const std::string& part, Value v = Value(Dictionary{})) { parts_[part] = std::move(v); }
    // From here on setting this part fails with an error; the other parts are still accepted.
    void refuse(const std::string& part) { refused_.push_back(part); }
    std::map<std::string, Value> parts() const {
        return locked([&] { return parts_; });
    }
    std::vector<std::string> setParts() const {
        return locked([&] { return setOrder_; });
    }
    bool observed() const {
        // False both when the observer was cleared and when it has been destroyed, since only a
        // weak pointer is kept.
        return locked([&] { return !observer_.expired(); });
    }

    std::vector<Error> cancellations;
    int observerSets = 0;
    int placeholderReads = 0;

private:
    // The result is returned by value, so a caller gets a copy made under the lock and can read it
    // while the queue goes on changing the original.
    template <class F> auto locked(F f) const -> decltype(f()) {
        std::lock_guard lock(m_);
        return f();
    }
    bool has(const std::string& part) const {
        return locked([&] { return parts_.count(part) != 0; });
    }
    bool set(const std::string& part, Value v, Error* e) {
        std::lock_guard lock(m_);
        // A refused part is neither stored nor added to the order, so it still counts as missing
        // afterwards. The error is written without a check, so the caller has to pass a place for
        // it.
        if (std::find(refused_.begin(), refused_.end(), part) != refused_.end()) {
            *e = Error::withDescription("OWAppInstallCoordinatorErrorDomain", 4, "refused " + part);
            return false;
        }
        parts_[part] = std::move(v);
        setOrder_.push_back(part);
        return true;
    }

    const std::string id_;
    const uint64_t creator_;
    mutable std::mutex m_;
    std::map<std::string, Value> parts_;
    std::vector<std::string> refused_;
    std::vector<std::string> setOrder_;
    std::optional<Error> error_;
    bool complete_ = false;
    std::weak_ptr<ws::OWAppInstallCoordinatorObserverProtocol> observer_;
};

// What the catalog answers, in order; each answer is given on the caller's thread.
struct Catalog {
    std::deque<int64_t> queryResults;    // one per query run; 0 when none is left
    std::deque<int64_t> catalogResults;  // one per catalog download; 0 when none is left
    std::deque<int64_t> downloadResults; // one per asset download; 0 when none is left
    int64_t purgeResult = 0;
    int64_t hashType = 6;
    size_t assetCount = 1;
    // When false, the completion is kept in heldCatalogCompletion, for the test to call late.
    bool catalogAnswers = true;
    assets::KXAsset::DownloadCompletion heldCatalogCompletion;

    int queries = 0;
    int catalogDownloads = 0;
    int downloads = 0;
    int purges = 0;
    std::vector<std::string> queryTypes;
    Dictionary queryPairs;
    bool augmented = false;
    // Holds an entry for every download that asked for an extractor, null ones included: size 1
    // with a null entry means that the maker ran and declined.
    std::vector<std::shared_ptr<assets::KXStreamingExtractor>> extractors;
};

// An exhausted script means success. With {10, 0} the calls get 10, then 0, and 0 ever after, so a
// test lists only the answers up to its last failure.
int64_t next(std::deque<int64_t>& answers) {
    if (answers.empty())
        return 0;
    const int64_t a = answers.front();
    answers.pop_front();
    return a;
}

class FakeAsset : public assets::KXAsset {
public:
    FakeAsset(Catalog& catalog, int n) : KXAsset("type", entry(n), 1), c_(catalog) {}
    std::string getLocalUrl() const override { return "/assets/" + assetId(); }
    void startDownloadWithExtractor(assets::KXExtractorMaker maker, DownloadCompletion completion) override {
        ++c_.downloads;
        // These made-up values must come out again in the transfer: the 32-byte hash and the chunk
        // size 4096 in its options, 4096 and 8192 as its size and space.
        auto extractor = maker(getLocalUrl(), c_.hashType, Data(32, 0x5A), 4096, 8192);
        c_.extractors.push_back(extractor);
        // As the catalog does: no extractor, no download.
        completion(extractor ? next(c_.downloadResults) : int64_t(assets::KXDownloadNoExtractor));
    }
    void purge(PurgeCompletion completion) override {
        ++c_.purges;
        completion(c_.purgeResult);
    }

private:
    // Static because it runs in the constructor's initialiser list, before the asset's own members
    // exist.
    static assets::KXAssetEntry entry(int n) {
        assets::KXAssetEntry e;
        e.assetId = "asset" + std::to_string(n);
        return e;
    }

    Catalog& c_;
};

class FakeQuery : public assets::KXAssetQuery {
public:
    // The type is noted per query object, not per run. One entry in queryTypes beside two queries
    // shows that the same object was run twice.
    FakeQuery(Catalog& catalog, std::string type) : KXAssetQuery(type), c_(catalog) { c_.queryTypes.push_back(type); }
    void addKeyValuePair(const std::string& k, const std::string& v) override { c_.queryPairs[k] = v; }
    void augmentResultsWithState(bool augment) override { c_.augmented = augment; }
    void queryMetaData(QueryCompletion completion) override {
        ++c_.queries;
        // A second run replaces the results of the first and doesn't add to them.
        results_.clear();
        // On a fresh Catalog the first query finds nothing, because no catalog download has begun.
        // After one has, there are assetCount assets: with 3 they are asset0, asset1 and asset2.
        // The counter rises when a download starts, whatever its result.
        for (size_t i = 0; i < c_.assetCount && c_.catalogDownloads > 0; ++i)
            results_.push_back(std::make_shared<FakeAsset>(c_, int(i)));
        completion(next(c_.queryResults));
    }
    std::vector<std::shared_ptr<assets::KXAsset>> results() const override { return results_; }

private:
    Catalog& c_;
    std::vector<std::shared_ptr<assets::KXAsset>> results_;
};

// The validity flag sits one level down, in appState, while the other flags are at the top of the
// record.
Dictionary installedApp(bool installed, bool valid, bool placeholder, bool parallel) {
    return {{"bundleIdentifier", kApp}, {"isInstalled", installed}, {"isPlaceholder", placeholder},
            {"hasParallelPlaceholder", parallel}, {"appState", Dictionary{{"isValid", valid}}}};
}

// Joins the installer to the fakes. A test scripts the catalog and apps, calls start(), makes a
// request, drains the queue and then reads the coordinators, the tallies and the log. The
// environment's closures capture the fixture, so the installer must not outlive it.
class FRYWristelApplicationInstallerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDeviceRoot(root.path()); }
    void TearDown() override {
        // The installer goes first, while the fakes its closures use and the device root are still
        // in place.
        installer.reset();
        platform::setDeviceRoot("");
    }

    FRYApplicationInstallerEnvironment environment() {
        FRYApplicationInstallerEnvironment env;
        // Hands over just what the test put in existing. Those coordinators are not in the
        // coordinators map, so a later request for the same app doesn't find them there.
        env.enumerateCoordinators = [this](const FRYApplicationInstallerEnvironment::Coordinator::Block& block, Error*) {
            for (auto& c : existing)
                block(c);
            return true;
        };
        env.coordinatorForApp = [this](const std::string& id, uint64_t client, bool create, bool* created,
                                       Error* error) -> std::shared_ptr<ws::OWInitiatingAppInstallCoordinator> {
            EXPECT_TRUE(create);
            // Counted before the scripted failure, so 0 means that the installer never asked at
            // all.
            ++coordinatorRequests;
            if (failCoordinator) {
                *error = Error::withDescription("OWAppInstallCoordinatorErrorDomain", 6, "unreachable");
                return nullptr;
            }
            auto it = coordinators.find(id);
            // An ended coordinator is never handed out again. That is what gives a retry after a
            // cancel a new one, with created set to true; a live one is returned as it is, with
            // created false.
            if (it != coordinators.end() && !it->second->error() && !it->second->isComplete()) {
                *created = false;
                return it->second;
            }
            *created = true;
            auto made = std::make_shared<FakeCoordinator>(id, client);
            // The map keeps the latest coordinator for each app, while made_ keeps them all in the
            // order they were made, so a test can still examine the one that a retry replaced.
            coordinators[id] = made;
            made_.push_back(made);
            return made;
        };
        env.makePlaceholder = [this](const std::string& id, uint64_t client, uint64_t type, Error* error) {
            placeholderArgs = {client, type};
            if (failPlaceholder) {
                *error = Error::withDescription("OWAppInstallCoordinatorErrorDomain", 5, "no placeholder");
                // The null is spelt out with its type because both returns of the lambda must
                // deduce the same one.
                return std::shared_ptr<ws::OWPlaceholder>();
            }
            return ws::OWPlaceholder::placeholderForRemovableSystemAppWithBundleID(id, client, type, error);
        };
        env.makeTransfer = [this](const std::string& name, uint64_t client, const Dictionary& options, uint64_t size,
                                  uint64_t space) {
            // Recorded on every call, so an empty list proves that no transfer was asked for.
            // transferSizes below keeps only the latest call.
            transferOptions.push_back(options);
            transferSizes = {client, size, space};
            return ws::OWPromisedSpoolarchiveTransfer::initWithName(name, client, options, size, space);
        };
        env.makeQuery = [this](const std::string& type) { return std::make_shared<FakeQuery>(catalog, type); };
        env.startCatalogDownload = [this](const std::string& type, assets::KXAsset::DownloadCompletion then) {
            // Counted before the answer is given, since FakeQuery needs the count above 0 to
            // return assets.
            ++catalog.catalogDownloads;
            EXPECT_EQ(type, "com.velbin.Kitshelf.SystemApp");
            if (!catalog.catalogAnswers) {
                // Nothing is answered on this path; the installer is left waiting until its own
                // time limit ends the wait.
                catalog.heldCatalogCompletion = std::move(then);
                return;
            }
            then(next(catalog.catalogResults));
        };
        env.applicationProxy = [this](const std::string& id) -> std::shared_ptr<ws::RNApplicationProxy> {
            auto it = apps.find(id);
            // An app that isn't listed has no proxy, and the installer treats a null proxy as an
            // app to install. An empty apps map therefore means that each requested app is
            // missing.
            return it == apps.end() ? nullptr : std::make_shared<ws::RNApplicationProxy>(it->second);
        };
        return env;
    }

    // Calling it again replaces the installer, so tests that loop over cases get a new one with
    // nothing tracked from the case before.
    void start() { installer = FRYWristelApplicationInstaller::create(environment()); }
    // Every task queued so far, and those they queue, has run.
    void drain() {
        // A sync returns once the tasks ahead of it have run, but a task that they queued lands
        // behind it and needs another pass. A request that queues a retry takes two passes; six
        // leave room for longer chains.
        for (int i = 0; i < 6; ++i)
            installer->internalQueue()->sync([] {});
    }
    // Null past the end, so a test can assert on a coordinator that was never made and not read
    // out of range.
    std::shared_ptr<FakeCoordinator> coordinator(size_t n = 0) { return n < made_.size() ? made_[n] : nullptr; }
    size_t madeCount() const { return made_.size(); }

    testsupport::TempDir root;
    installhelpertest::ZELogCapture log;
    Catalog catalog;
    std::map<std::string, Dictionary> apps;
    std::vector<std::shared_ptr<ws::OWInitiatingAppInstallCoordinator>> existing;
    std::map<std::string, std::shared_ptr<FakeCoordinator>> coordinators;
    std::vector<std::shared_ptr<FakeCoordinator>> made_;
    int coordinatorRequests = 0;
    bool failCoordinator = false;
    bool failPlaceholder = false;
    std::pair<uint64_t, uint64_t> placeholderArgs;
    std::vector<Dictionary> transferOptions;
    std::tuple<uint64_t, uint64_t, uint64_t> transferSizes;
    // Declared last, so it would also be destroyed before the other members if TearDown hadn't
    // reset it already.
    std::shared_ptr<FRYWristelApplicationInstaller> installer;
};

TEST_F(FRYWristelApplicationInstallerTest, OnlyAnInstalledValidAppWithoutPlaceholdersNeedsNoInstall) {
    EXPECT_TRUE(FRYWristelApplicationInstaller::shouldInstallApplicationForProxy(nullptr));
    // The first row meets all four conditions and needs no install. Each later row changes exactly
    // one of them, which shows that any one alone is enough to ask for an install.
    struct Case {
        bool installed, valid, placeholder, parallel, install;
    } cases[] = {
        {true, true, false, false, false}, {false, true, false, false, true}, {true, false, false, false, true},
        {true, true, true, false, true},   {true, true, false, true, true},
    };
    for (const auto& c : cases) {
        ws::RNApplicationProxy proxy(installedApp(c.installed, c.valid, c.placeholder, c.parallel));
        EXPECT_EQ(FRYWristelApplicationInstaller::shouldInstallApplicationForProxy(&proxy), c.install)
            << c.installed << c.valid << c.placeholder << c.parallel;
    }
}

TEST_F(FRYWristelApplicationInstallerTest, AnInstalledAppIsNotQueued) {
    apps[kApp] = installedApp(true, true, false, false);
    start();
    // The decision is made in the call itself, and the false result tells the caller that nothing
    // was queued. The drain that follows makes sure no coordinator is asked for later either.
    EXPECT_FALSE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    EXPECT_EQ(coordinatorRequests, 0);
}

TEST_F(FRYWristelApplicationInstallerTest, AMissingAppGetsEveryPartAndItsAssetStreamsIntoTheTransfer) {
    start();
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    auto c = coordinator();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->creatorIdentifier(), 4u);
    // The asset comes last because it is set only when the download asks for an extractor, after
    // the queries and the catalog. The other three don't wait for the catalog.
    EXPECT_EQ(c->setParts(), (std::vector<std::string>{"placeholder", "odr", "options", "asset"}));
    auto parts = c->parts();
    EXPECT_EQ(placeholderArgs, (std::pair<uint64_t, uint64_t>{4, 1}));
    EXPECT_EQ(parts["odr"], Value(Array{}));
    // Value compares the number types too, so the unsigned 1u is written to match what the
    // installer stores.
    EXPECT_EQ(parts["options"],
              Value(Dictionary{{"InstallTargetType", 1u}, {"RNInstallType", 1u}, {"SystemAppInstall", true}}));
    // The query, the catalog, the query again; one asset, downloaded into one transfer.
    EXPECT_EQ(catalog.queryTypes, std::vector<std::string>{"com.velbin.Kitshelf.SystemApp"});
    EXPECT_EQ(catalog.queryPairs, (Dictionary{{"AppBundleID", kApp}}));
    EXPECT_TRUE(catalog.augmented);
    EXPECT_EQ(catalog.queries, 2);
    EXPECT_EQ(catalog.catalogDownloads, 1);
    ASSERT_EQ(catalog.extractors.size(), 1u);
    EXPECT_TRUE(catalog.extractors[0]);
    ASSERT_EQ(transferOptions.size(), 1u);
    // The catalog's hash type 6 has become the extractor's SHA256, and its single hash is wrapped
    // in an array beside the chunk size.
    EXPECT_EQ(transferOptions[0],
              (Dictionary{{extractor::FQExtractorOptionsHashType, int64_t(extractor::FQExtractorHashTypeSHA256)},
                          {extractor::FQExtractorOptionsHashesArray, Array{Value(Data(32, 0x5A))}},
                          {extractor::FQExtractorOptionsHashedChunkSize, uint64_t(4096)}}));
    // In order: the client identifier 4, the size and the space, the last two as FakeAsset gave
    // them to the maker.
    EXPECT_EQ(transferSizes, (std::tuple<uint64_t, uint64_t, uint64_t>{4, 4096, 8192}));
    EXPECT_TRUE(log.has("Downloaded asset to /assets/asset0 for com.velbin.weather", 5));
    EXPECT_FALSE(log.has("Multiple"));
    EXPECT_TRUE(c->cancellations.empty());
    // Tracked and observed until the coordinator completes.
    EXPECT_EQ(installer->trackedCoordinator(kApp), c);
    EXPECT_TRUE(c->observed());
    // Completion is the event that ends the tracking. A finished download doesn't, as the checks
    // just above show, because the coordinator still has its install to do.
    c->completeNow();
    drain();
    EXPECT_EQ(installer->trackedCoordinator(kApp), nullptr);
    EXPECT_FALSE(c->observed());
    EXPECT_TRUE(log.has("Coordinator complete for com.velbin.weather", 5));
}

TEST_F(FRYWristelApplicationInstallerTest, SeveralAssetsFoundUseTheFirstAndSaySo) {
    catalog.assetCount = 3;
    start();
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    auto line = log.find("Multiple (3) assets found (only using first one) for com.velbin.weather", 3);
    ASSERT_TRUE(line);
    // asset2 is in the message, so the line names the assets found and not only the one used.
    EXPECT_NE(line->message.find("asset2"), std::string::npos) << line->message;
    // Three assets, one download: the choice of asset0 is final for this request.
    EXPECT_EQ(catalog.downloads, 1);
    EXPECT_TRUE(log.has("Downloading asset to /assets/asset0"));
}

TEST_F(FRYWristelApplicationInstallerTest, HashTypesMapToTheExtractorsOrToNone) {
    using H = extractor::FQExtractorHashType;
    // 3 and 4 have no mapping although they lie between mapped values, so the numbers can't be
    // turned into the extractor's by arithmetic. 0 and 9 test the values just outside the range.
    const std::pair<int64_t, std::optional<H>> table[] = {
        {1, extractor::FQExtractorHashTypeMD5},    {2, extractor::FQExtractorHashTypeSHA1},
        {3, std::nullopt},                         {4, std::nullopt},
        {5, extractor::FQExtractorHashTypeSHA224}, {6, extractor::FQExtractorHashTypeSHA256},
        {7, extractor::FQExtractorHashTypeSHA384}, {8, extractor::FQExtractorHashTypeSHA512},
        {0, std::nullopt},                         {9, std::nullopt},
    };
    for (const auto& [asset, mapped] : table)
        EXPECT_EQ(FRYAppAssetDownloadAttempt::extractorHashType(asset), mapped) << asset;
}

// MD2, MD4 and unknown types make no transfer: the download gets no extractor and fails.
TEST_F(FRYWristelApplicationInstallerTest, AnInvalidOrWeakHashTypeMakesNoTransfer) {
    for (int64_t type : {9, 3, 4}) {
        SCOPED_TRACE(type);
        catalog = Catalog{};
        catalog.hashType = type;
        // Without this the next pass would be handed the live coordinator of the pass before.
        // made_ isn't cleared, which is why the newest one is looked up as madeCount() - 1.
        coordinators.clear();
        transferOptions.clear();
        start();
        ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
        drain();
        EXPECT_TRUE(log.has("Invalid hash type (KXHashType: " + std::to_string(type) + ") for com.velbin.weather", 3));
        EXPECT_TRUE(transferOptions.empty());
        // The maker ran once and returned null. FakeAsset then reports KXDownloadNoExtractor,
        // which appears below as download result 6.
        ASSERT_EQ(catalog.extractors.size(), 1u);
        EXPECT_FALSE(catalog.extractors[0]);
        // No transfer was made, so no asset promise reached the coordinator.
        EXPECT_EQ(coordinator(madeCount() - 1)->parts().count("asset"), 0u);
        EXPECT_TRUE(log.has("Failed to download asset (KXDownLoadResult: 6)", 3));
    }
}

// Every failure of the asset steps cancels the coordinator with error 1 naming the step.
TEST_F(FRYWristelApplicationInstallerTest, EachAssetStepsFailureCancelsTheCoordinatorWithError1) {
    // Each case holds the scripted answers, the number of assets, the text expected in the
    // cancellation and the number of queries run before the failure. An empty list lets that step
    // succeed.
    struct Case {
        const char* name;
        std::deque<int64_t> queries, catalogs, downloads;
        size_t assets;
        const char* text;
        int queriesRun;
    } cases[] = {
        {"catalog download", {}, {3}, {}, 1, "Failed to download catalog (KXDownLoadResult: 3)", 1},
        {"second query", {0, 2}, {}, {}, 1, "Failed to find asset (KXQueryResult: 2)", 2},
        {"no asset", {}, {}, {}, 0, "Failed to find asset (empty results)", 2},
        {"asset download", {}, {}, {7}, 1, "Failed to download asset (KXDownLoadResult: 7)", 2},
        // The first query's answer is not looked at: the catalog is fetched whatever it says.
        {"first query failing", {2}, {}, {}, 1, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalog = Catalog{};
        // For the second-query case {0, 2} the first run takes 0, the catalog download then
        // succeeds, and the second run takes 2 and fails, so two queries are counted. A catalog
        // result of 3 stops the sequence before the second run, which leaves one.
        catalog.queryResults = c.queries;
        catalog.catalogResults = c.catalogs;
        catalog.downloadResults = c.downloads;
        catalog.assetCount = c.assets;
        coordinators.clear();
        start();
        ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
        drain();
        auto co = coordinator(madeCount() - 1);
        EXPECT_EQ(catalog.queries, c.queriesRun);
        // An empty text marks the one case that must succeed, so its check is that nothing was
        // cancelled.
        if (!*c.text) {
            EXPECT_TRUE(co->cancellations.empty());
            continue;
        }
        // Exactly one: the callback that the cancellation triggers must not cancel the coordinator
        // again.
        ASSERT_EQ(co->cancellations.size(), 1u);
        const Error& reason = co->cancellations[0];
        EXPECT_EQ(reason.domain(), FRYErrorDomain);
        EXPECT_EQ(reason.code(), 1);
        // Searched for, not compared whole, because the description goes on to name the app whose
        // coordinator is cancelled, as the next check shows.
        EXPECT_NE(reason.description().find(c.text), std::string::npos) << reason.description();
        EXPECT_NE(reason.description().find(": will cancel coordinator for com.velbin.weather"), std::string::npos);
        EXPECT_TRUE(log.has(c.text, 3));
        // The cancellation comes back to the installer, which stops tracking it.
        EXPECT_EQ(installer->trackedCoordinator(kApp), nullptr);
        EXPECT_TRUE(log.has("cancelled for reason:", 3));
    }
}

TEST_F(FRYWristelApplicationInstallerTest, AnAssetAlreadyOnTheDeviceIsPurgedAndInstalledAfreshOnce) {
    // The first download answers 10, which the installer takes as an asset already present: it
    // purges it, cancels the first coordinator and installs again. The retry's download takes the
    // 0 and succeeds.
    catalog.downloadResults = {10, 0};
    start();
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    EXPECT_EQ(catalog.purges, 1);
    ASSERT_EQ(madeCount(), 2u) << "one fresh install";
    auto first = coordinator(0);
    // The first coordinator has to end before the retry asks for one. While it was live,
    // coordinatorForApp would return it again and no second one would be made.
    ASSERT_EQ(first->cancellations.size(), 1u);
    EXPECT_EQ(first->cancellations[0].code(), 1);
    EXPECT_TRUE(log.has("Already had asset (will purge and retry) at /assets/asset0 for com.velbin.weather", 3));
    EXPECT_TRUE(log.has("purge successful - coordinator for com.velbin.weather", 5));
    EXPECT_TRUE(log.has("Failed to download asset (KXDownLoadResult: 10)", 3));
    auto second = coordinator(1);
    EXPECT_TRUE(second->cancellations.empty());
    EXPECT_EQ(second->parts().count("asset"), 1u);
    // The end of the first coordinator must not remove the entry of the second, since both belong
    // to the same app.
    EXPECT_EQ(installer->trackedCoordinator(kApp), second);
    EXPECT_FALSE(first->observed());
}

// One purge-and-retry per request: the asset back again fails the retry's coordinator.
TEST_F(FRYWristelApplicationInstallerTest, AnAssetAlreadyThereTwiceIsRetriedOnlyOnce) {
    // The first request uses up two of the tens, one for its download and one for its retry. The
    // third is left for the new request below.
    catalog.downloadResults = {10, 10, 10};
    start();
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    EXPECT_EQ(catalog.purges, 1);
    // Two downloads but one purge: the second 10 is treated as a plain failure and cancels the
    // retry's coordinator.
    EXPECT_EQ(catalog.downloads, 2);
    ASSERT_EQ(madeCount(), 2u);
    ASSERT_EQ(coordinator(1)->cancellations.size(), 1u);
    EXPECT_NE(coordinator(1)->cancellations[0].description().find("Failed to download asset (KXDownLoadResult: 10)"),
              std::string::npos);
    EXPECT_TRUE(log.has("Already had asset again after purging it once (will not retry)", 3));
    // A new request from the phone gets its own retry.
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    // The new request takes the last 10, purges, and retries against an empty script, which
    // answers 0. Its two coordinators bring the count to four, so the retry limit belongs to the
    // request and not to the app.
    EXPECT_EQ(catalog.purges, 2);
    EXPECT_EQ(madeCount(), 4u);
}

TEST_F(FRYWristelApplicationInstallerTest, AFailedPurgeIsOnlyLogged) {
    catalog.downloadResults = {10};
    catalog.purgeResult = 2;
    start();
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    EXPECT_TRUE(log.has("purge failed (KXPurgeResult: 2) - coordinator for com.velbin.weather", 3));
    // With the asset still in place a retry would meet it again, so none is started and the
    // coordinator isn't cancelled either.
    EXPECT_TRUE(coordinator()->cancellations.empty());
    EXPECT_EQ(madeCount(), 1u);
}

// A catalog that never answers holds the queue for 600 s of the platform clock, no more.
TEST_F(FRYWristelApplicationInstallerTest, ACatalogThatNeverAnswersFailsTheCoordinatorAfter600Seconds) {
    // Installed before the installer is started, so that its wait is measured by this clock and
    // the 600 seconds pass without real time.
    auto clock = platform::Clock::installManual();
    catalog.catalogAnswers = false;
    start();
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    // Blocks until the installer's queue has entered its timed wait. Advancing sooner would move
    // the clock before the deadline was set, and the wait would then end later than the test
    // expects.
    clock->waitForTimedWaiters(1);
    clock->advance(std::chrono::seconds(599));
    ASSERT_TRUE(coordinator());
    // No drain before this check: the queue is still inside the wait, so a sync on it would not
    // return.
    EXPECT_TRUE(coordinator()->cancellations.empty());
    // 599 and 1 make 600 in all, the first moment at which the wait may give up. Only now is the
    // queue free again, so the drain below can finish.
    clock->advance(std::chrono::seconds(1));
    drain();
    ASSERT_EQ(coordinator()->cancellations.size(), 1u);
    EXPECT_EQ(coordinator()->cancellations[0].code(), 1);
    EXPECT_TRUE(log.has("Timed out waiting for the asset download to start (600 s) : will cancel coordinator for "
                        "com.velbin.weather",
                        3));
    // The catalog's late answer does nothing more.
    ASSERT_TRUE(catalog.heldCatalogCompletion);
    catalog.heldCatalogCompletion(0);
    drain();
    // Still 1: the late success doesn't start the second query, so nothing is downloaded for a
    // coordinator already cancelled.
    EXPECT_EQ(catalog.queries, 1);
    EXPECT_TRUE(transferOptions.empty());
    EXPECT_EQ(coordinator()->cancellations.size(), 1u);
    // The queue is free for the next app.
    catalog.catalogAnswers = true;
    // A different app goes through on the same installer and gets its asset, which shows that the
    // timed-out request left no block on the queue.
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID("com.velbin.stocks"));
    drain();
    EXPECT_EQ(coordinators["com.velbin.stocks"]->parts().count("asset"), 1u);
}

TEST_F(FRYWristelApplicationInstallerTest, AtStartOnlyThisClientsCoordinatorsAreTakenBack) {
    // The creator identifier decides: 4 is the one that the installer gives its own coordinators,
    // 3 belongs to another client.
    auto foreign = std::make_shared<FakeCoordinator>("com.velbin.maps", 3);
    auto ours = std::make_shared<FakeCoordinator>(kApp, 4);
    // The placeholder needs real contents because the installer reads it back. For the asset an
    // empty dictionary will do, as only its presence is asked about.
    ours->givePart("placeholder", Value(Dictionary{{"bundleID", kApp}, {"client", 4u}, {"installType", 1u}}));
    ours->givePart("asset");
    existing = {foreign, ours};
    start();
    drain();
    EXPECT_TRUE(log.has("Ignoring " + foreign->description() + " for com.velbin.maps, created by 3", 5));
    // Not even observed, so the other client's own observer stays in place.
    EXPECT_EQ(foreign->observerSets, 0);
    EXPECT_TRUE(foreign->setParts().empty());
    EXPECT_TRUE(log.has("Recovered " + ours->description() + " for com.velbin.weather", 5));
    // Only the missing parts are added; its placeholder is read, no asset is looked for.
    EXPECT_EQ(ours->setParts(), (std::vector<std::string>{"odr", "options"}));
    EXPECT_EQ(ours->placeholderReads, 1);
    // The asset promise is already there, so the road from query to transfer is skipped
    // altogether.
    EXPECT_EQ(catalog.queries, 0);
    EXPECT_EQ(installer->trackedCoordinator(kApp), ours);
    EXPECT_TRUE(ours->observed());
}

TEST_F(FRYWristelApplicationInstallerTest, CoordinatorsThatCannotBeUsedAreLeftAlone) {
    struct Case {
        const char* name;
        // Kept as a function and run inside the loop, after the state of the case before has been
        // reset. Run any earlier, its changes would be wiped by that reset.
        std::function<void()> arrange;
        const char* line;
    } cases[] = {
        {"none made", [this] { failCoordinator = true; }, "Failed to create coordinator for com.velbin.weather"},
        {"another client's", [this] { coordinators[kApp] = std::make_shared<FakeCoordinator>(kApp, 3); },
         "Skipping because coordinator for com.velbin.weather"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coordinators.clear();
        failCoordinator = false;
        c.arrange();
        start();
        // The request is still accepted, because the app is missing. The unusable coordinator only
        // comes to light later, on the queue, and shows as a log line and no tracking.
        ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
        drain();
        EXPECT_TRUE(log.has(c.line, 3));
        EXPECT_EQ(installer->trackedCoordinator(kApp), nullptr);
        EXPECT_EQ(catalog.queries, 0);
    }
    // The map is cleared at the start of each pass and not at the end, so it still holds the other
    // client's coordinator from the last case.
    EXPECT_EQ(coordinators[kApp]->observerSets, 0);
}

TEST_F(FRYWristelApplicationInstallerTest, AnEndedCoordinatorTakenBackGetsNothingMore) {
    auto failed = std::make_shared<FakeCoordinator>(kApp, 4);
    // Ended before the installer exists, so no observer hears of it. The installer has to find the
    // error by asking when it takes the coordinator back.
    failed->cancelForReason(Error::withDescription("OWAppInstallCoordinatorErrorDomain", 4, "gone"));
    auto complete = std::make_shared<FakeCoordinator>("com.velbin.stocks", 4);
    complete->completeNow();
    existing = {failed, complete};
    start();
    drain();
    EXPECT_TRUE(log.has("Coordinator for com.velbin.weather : " + failed->description() + " has error:", 3));
    EXPECT_EQ(installer->trackedCoordinator(kApp), nullptr);
    EXPECT_TRUE(log.has("Coordinator complete (doing nothing more) for com.velbin.stocks", 5));
    // Neither is given the missing parts, although both lack all four and belong to this client.
    EXPECT_TRUE(failed->setParts().empty());
    EXPECT_TRUE(complete->setParts().empty());
}

TEST_F(FRYWristelApplicationInstallerTest, RefusedPartsAreLoggedAndTheRestStillSet) {
    // No placeholder made: the others are set all the same.
    failPlaceholder = true;
    start();
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    EXPECT_TRUE(log.has("Failed to create placeholder for com.velbin.weather", 3));
    EXPECT_TRUE(log.has("placeholder nil (and could not be created) for com.velbin.weather", 3));
    // The parts are independent: one that can't be made leaves a gap, and the asset is still
    // downloaded and set.
    EXPECT_EQ(coordinator()->setParts(), (std::vector<std::string>{"odr", "options", "asset"}));

    // Placeholder and asset promise refused by the coordinator.
    failPlaceholder = false;
    // The coordinator of the first half is still live and would be reused, so the map is emptied
    // and the refusing one put in its place. It has the installer's own creator identifier, 4, and
    // so isn't skipped.
    coordinators.clear();
    auto refusing = std::make_shared<FakeCoordinator>(kApp, 4);
    refusing->refuse("placeholder");
    refusing->refuse("asset");
    refusing->refuse("options");
    coordinators[kApp] = refusing;
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    EXPECT_TRUE(log.has("Failed to set placeholder promise", 3));
    EXPECT_TRUE(log.has("Failed to set install options for com.velbin.weather", 3));
    EXPECT_TRUE(log.has("Failed to set asset promise", 3));
    // Three refusals out of four, and the one part that is accepted is still set.
    EXPECT_EQ(refusing->setParts(), std::vector<std::string>{"odr"});
    ASSERT_FALSE(catalog.extractors.empty());
    // When the asset promise is refused, the maker returns null, so the download gets no extractor
    // and can't write into a transfer that no coordinator holds.
    EXPECT_FALSE(catalog.extractors.back());
}

TEST_F(FRYWristelApplicationInstallerTest, ANewCoordinatorReplacesATrackedOneThatHadNotEnded) {
    auto old = std::make_shared<FakeCoordinator>(kApp, 4);
    // With its asset already present, the old coordinator needs no download and stays live and
    // tracked after the start.
    old->givePart("asset");
    existing = {old};
    start();
    drain();
    ASSERT_TRUE(old->observed());
    // The tracked one is not what coordination hands out now.
    coordinators.erase(kApp);
    ASSERT_TRUE(installer->downloadAndInstallApplicationWithBundleID(kApp));
    drain();
    EXPECT_TRUE(log.has("Created new coordinator even though we were tracking old one which was not complete and had "
                        "no error for com.velbin.weather",
                        3));
    // Its observer is cleared when the new one takes over, so the old coordinator has nobody left
    // to tell when it completes below.
    EXPECT_FALSE(old->observed());
    EXPECT_EQ(installer->trackedCoordinator(kApp), coordinator());
    // The old one's end no longer untracks the new one.
    old->completeNow();
    drain();
    EXPECT_EQ(installer->trackedCoordinator(kApp), coordinator());
}

} // namespace
