// crated's create-or-lookup (command 0) through the running daemon, on a fresh simulated
// device, as a signed caller that may name other identifiers:
//   BM_CreateContainers   N app data containers, each a new identifier
//   BM_LookupContainers   M look-ups of those (the daemon's cache answers)
//   BM_ColdStart          the first look-up after crated was killed and started again, which
//                         reads the class's N containers back into the cache
// beside its peers in the same run:
//   BM_MkdirFloor         the same layout (container, its subdirectories, a small metadata
//                         file written beside and moved in) for N containers, one process
//   BM_TubeRoundTrip      a round trip of the same request dictionary to an echo service
// By default N = 1,000 and M = 40,000, which keeps a run under half a minute; the full
// 10,000 / 100,000 (--containers=10000 --lookups=100000) takes about a minute and a half.
// Creation should not slow as containers accumulate: compare create_first_tenth_us with
// create_last_tenth_us.
// The goals: a create costs at most twice the floor (create_vs_mkdir <= 2, and the same made
// alongside each create, create_vs_mkdir_alongside <= 2); a cached look-up
// is one round trip and a cache hit (lookup_vs_roundtrip <= 1.3, and the same measured in turns
// with the round trips, lookup_vs_roundtrip_alongside <= 1.3); a cold start reads 10,000
// containers in under a second (rebuild_10k_s, from the per-container cost). Times are
// reported, never asserted. Ratios appear on a row once its peer has run earlier in the same
// run (the registration order does that).
// The echo service is this program, started by svcmgr:  containers_bench --serve-echo NAME
#include "containers/launch/QRVServiceDefinition.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "tests/support/Device.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// The counts of one run; --containers=N --lookups=N --roundtrips=N change them.
struct Counts {
    int containers = 1'000;
    int lookups = 40'000;
    int roundtrips = 20'000;
};
Counts gCounts;

constexpr const char* kEchoLabel = "com.velbin.bench.echo";
constexpr const char* kEchoService = "com.velbin.bench.echo";
constexpr uint64_t kDataApplicationClass = 2;
constexpr uint64_t kDataPluginClass = 4; // wakes a restarted daemon without reading class 2
constexpr uint64_t kMobileUser = 1;
constexpr uint64_t kReplySuccess = 1; // crated's "ReplyError" for success

// Microseconds per operation of the peers, once measured in this run.
std::optional<double> gRoundTripUs;
std::optional<double> gMkdirUs;

std::string identifierAt(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "com.velbin.bench.app%05d", index);
    return name;
}

Dictionary createOrLookup(const std::string& identifier,
                          uint64_t containerClass = kDataApplicationClass) {
    return {{"Command", Value(uint64_t(0))},
            {"ContainerClass", Value(containerClass)},
            {"UserID", Value(kMobileUser)},
            {"Identifier", identifier},
            {"CreateIfNecessary", true}};
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// ---- the device ----------------------------------------------------------------------

// One simulated device for the whole run: svcmgr starts crated and the echo service on
// demand; this process talks to both over the device root the harness set.
class World {
public:
    static World& get() {
        static World* w = new World;
        return *w;
    }
    static void end() { delete &get(); }

    const std::string& failure() const { return failure_; }
    std::shared_ptr<tube::Connection> crated() {
        return connect(crated_, crated::kQRVServiceLabel);
    }
    std::shared_ptr<tube::Connection> echo() { return connect(echo_, kEchoService); }

    // The first `count` identifiers have containers (made here when the create benchmark
    // has not made them).
    bool ensureContainers(int count) {
        auto c = crated();
        for (; c && created_ < count; ++created_)
            if (!succeeded(c->sendWithReplySync(createOrLookup(identifierAt(created_)))))
                return false;
        return c != nullptr;
    }
    int nextIdentifier() { return created_++; }

    // Kills crated (as a crash would) and returns a new connection once svcmgr has started it
    // again and it answers, its class 2 cache still unread.
    std::shared_ptr<tube::Connection> restartCrated() {
        const pid_t old = device_ ? device_->servicePid(crated::kQRVServiceLabel) : 0;
        if (old <= 0 || ::kill(old, SIGKILL) != 0)
            return nullptr;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (device_->servicePid(crated::kQRVServiceLabel) == old) {
            if (Clock::now() > deadline)
                return nullptr;
            ::usleep(10'000);
        }
        auto c = tube::Connection::create(crated::kQRVServiceLabel,
                                          dispatch::Queue::serial("bench.cold"));
        c->setEventHandler([](const tube::Event&) {});
        c->resume();
        if (!succeeded(c->sendWithReplySync(
                createOrLookup("com.velbin.bench.warmup", kDataPluginClass)))) {
            c->cancel();
            return nullptr;
        }
        return c;
    }

    static bool succeeded(const tube::Event& e) {
        if (!e.isMessage())
            return false;
        auto code = e.message().body().find("ReplyError");
        return code != e.message().body().end() && code->second.isInteger() &&
               code->second.asUInt() == kReplySuccess;
    }

private:
    World() {
        try {
            device_ = std::make_unique<testsupport::Device>();
        } catch (const std::exception& e) {
            failure_ = e.what();
            return;
        }
        auto status =
            device_->addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath()));
        if (status.ok())
            status = device_->addService(testsupport::Device::onDemandService(
                kEchoLabel, selfPath(), {kEchoService}, {"--serve-echo", kEchoService}));
        if (status.ok())
            status = device_->start();
        if (!status.ok())
            failure_ = status.error().description();
    }
    ~World() {
        for (auto* c : {&crated_, &echo_})
            if (*c)
                (*c)->cancel();
        device_.reset();
    }

    // Connected and answering (the first request starts the daemon, outside any timing).
    std::shared_ptr<tube::Connection> connect(std::shared_ptr<tube::Connection>& slot,
                                              const char* service) {
        if (slot || !failure_.empty())
            return slot;
        auto c = tube::Connection::create(service, dispatch::Queue::serial("bench.client"));
        c->setEventHandler([](const tube::Event&) {});
        c->resume();
        tube::Event e = c->sendWithReplySync(createOrLookup("com.velbin.bench.warmup"));
        if (!e.isMessage()) {
            failure_ = std::string(service) + " does not answer: " + e.description();
            c->cancel();
            return nullptr;
        }
        slot = c;
        return slot;
    }

    std::string failure_;
    std::unique_ptr<testsupport::Device> device_;
    std::shared_ptr<tube::Connection> crated_;
    std::shared_ptr<tube::Connection> echo_;
    int created_ = 0;
};

std::shared_ptr<tube::Connection> connectionOrSkip(benchmark::State& state, bool toCrated) {
    World& world = World::get();
    auto c = toCrated ? world.crated() : world.echo();
    if (!c)
        state.SkipWithError(world.failure().c_str());
    return c;
}

double microsecondsPer(Clock::time_point start, int64_t count) {
    const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
    return count > 0 ? elapsed.count() / double(count) : 0;
}

void reportRate(benchmark::State& state, const char* perSecond, const char* perOpUs, double us) {
    state.counters[perSecond] = us > 0 ? 1e6 / us : 0;
    state.counters[perOpUs] = us;
}

// ---- the benchmarks ------------------------------------------------------------------

void BM_TubeRoundTrip(benchmark::State& state) {
    auto c = connectionOrSkip(state, false);
    if (!c)
        return;
    const Dictionary request = createOrLookup(identifierAt(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        tube::Event e = c->sendWithReplySync(request);
        if (!e.isMessage()) {
            state.SkipWithError(e.description().c_str());
            return;
        }
        benchmark::DoNotOptimize(e.message().body().size());
    }
    gRoundTripUs = microsecondsPer(start, int64_t(state.iterations()));
    reportRate(state, "roundtrips_per_second", "tube_roundtrip_us", *gRoundTripUs);
}

bool makeDirectory(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

// The floors' layouts stay until the run ends: removing thousands of directories makes a
// file system mounted with discard send the device as many discards, which can slow the
// flushes of the benchmark that runs next.
std::vector<std::unique_ptr<testsupport::TempDir>> gFloors;

// A fresh floor with its "Data" and "Staging" directories, or null.
testsupport::TempDir* floorDirectory(const char* prefix) {
    gFloors.push_back(std::make_unique<testsupport::TempDir>(prefix));
    testsupport::TempDir* dir = gFloors.back().get();
    if (!makeDirectory(dir->file("Data")) || !makeDirectory(dir->file("Staging")))
        return nullptr;
    return dir;
}

// What the daemon writes: the bytes beside, flushed when asked, then moved into the container.
bool writeMetadata(const std::string& staging, const std::string& final, const Data& bytes,
                   bool flush) {
    int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
              (!flush || ::fsync(fd) == 0);
    ::close(fd);
    return ok && ::rename(staging.c_str(), final.c_str()) == 0;
}

// The daemon's flushes once the container is live, in its order: the container, the staging
// directory it left, the class root it entered.
bool flushDirectories(const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!flushed)
            return false;
    }
    return true;
}

bool makeLayout(const std::string& root, int index, bool flush) {
    // What crated makes in an app's data container.
    static const char* const kSubdirectories[] = {
        "Documents", "Library", "Library/Caches", "Library/Preferences", "tmp", "Tillkit"};
    const Uuid uuid = Uuid::random();
    const std::string container = root + "/Data/" + uuid.string();
    if (!makeDirectory(container))
        return false;
    for (const char* sub : kSubdirectories)
        if (!makeDirectory(container + "/" + sub))
            return false;
    auto bytes = writeBinaryPropertyList(Dictionary{{"QRVMetadataIdentifier", identifierAt(index)},
                                                    {"QRVMetadataUUID", uuid.string()},
                                                    {"QRVMetadataContentClass", int64_t(2)},
                                                    {"QRVMetadataPersona", int64_t(501)}});
    return bytes.ok() &&
           writeMetadata(root + "/Staging/" + uuid.string(),
                         container + "/.com.velbin.hull_keeper.metadata.plist", *bytes, flush) &&
           (!flush || flushDirectories({container, root + "/Staging", root + "/Data"}));
}

// Arg: 1 flushes as the daemon does, the metadata file and the directories (the floor the
// ratio uses), 0 not.
void BM_MkdirFloor(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    const testsupport::TempDir* dir = floorDirectory("containers-floor");
    if (!dir) {
        state.SkipWithError("cannot make the floor's directories");
        return;
    }
    int index = 0;
    const auto start = Clock::now();
    for (auto _ : state)
        if (!makeLayout(dir->path(), index++, flush)) {
            state.SkipWithError(std::strerror(errno));
            return;
        }
    const double us = microsecondsPer(start, int64_t(state.iterations()));
    if (flush)
        gMkdirUs = us;
    reportRate(state, "containers_per_second", "mkdir_us", us);
}

// Also the cost of the first and of the last tenth, which shows how it grows with the count,
// and beside each create the floor's layout of one container, made just before it: on a busy
// machine the cost of a flush changes from one moment to the next, so this ratio
// (create_vs_mkdir_alongside) compares the two under the same load.
void BM_CreateContainers(benchmark::State& state) {
    auto c = connectionOrSkip(state, true);
    if (!c)
        return;
    const testsupport::TempDir* floor = floorDirectory("containers-floor-alongside");
    if (!floor) {
        state.SkipWithError("cannot make the floor's directories");
        return;
    }
    World& world = World::get();
    const int64_t tenth = std::max<int64_t>(1, int64_t(state.max_iterations) / 10);
    const int64_t lastTenth = int64_t(state.max_iterations) - tenth;
    int64_t done = 0;
    std::chrono::duration<double, std::micro> creates{}, floors{}, first{}, last{};
    for (auto _ : state) {
        state.PauseTiming();
        const auto floorStart = Clock::now();
        const bool laid = makeLayout(floor->path(), int(done), true);
        floors += Clock::now() - floorStart;
        state.ResumeTiming();
        const auto createStart = Clock::now();
        tube::Event e = c->sendWithReplySync(createOrLookup(identifierAt(world.nextIdentifier())));
        const std::chrono::duration<double, std::micro> took = Clock::now() - createStart;
        if (!laid || !World::succeeded(e) || e.message().body().at("ReplyExisted").asBool()) {
            state.SkipWithError(laid ? "crated did not make a new container"
                                     : "cannot make the floor's layout");
            return;
        }
        creates += took;
        if (done < tenth)
            first += took;
        if (done >= lastTenth)
            last += took;
        ++done;
    }
    const double us = creates.count() / double(std::max<int64_t>(1, done));
    reportRate(state, "containers_per_second", "create_us", us);
    state.counters["create_first_tenth_us"] = first.count() / double(tenth);
    state.counters["create_last_tenth_us"] = last.count() / double(tenth);
    state.counters["create_vs_mkdir_alongside"] = creates.count() / floors.count();
    if (gMkdirUs)
        state.counters["create_vs_mkdir"] = us / *gMkdirUs;
}

// Also, after every block of look-ups, as many round trips to the echo service: on a busy
// machine a round trip costs more from one moment to the next, so this ratio
// (lookup_vs_roundtrip_alongside) compares the two under the same load.
void BM_LookupContainers(benchmark::State& state) {
    auto c = connectionOrSkip(state, true);
    auto echo = c ? connectionOrSkip(state, false) : nullptr;
    if (!echo)
        return;
    const int containers = gCounts.containers;
    if (!World::get().ensureContainers(containers)) {
        state.SkipWithError("crated did not make the containers to look up");
        return;
    }
    // A prime stride visits every container (for counts it does not divide), never the same
    // twice running.
    constexpr int kStride = 7919;
    constexpr int kBlock = 200;
    const Dictionary echoRequest = createOrLookup(identifierAt(0));
    // Made before the timing, as the echo's request is: the rows compare the daemons, not
    // this program building a dictionary.
    std::vector<Dictionary> requests;
    requests.reserve(size_t(containers));
    for (int i = 0; i < containers; ++i)
        requests.push_back(createOrLookup(identifierAt(i)));
    int index = 0;
    int inBlock = 0;
    int64_t echoes = 0;
    std::chrono::duration<double, std::micro> lookups{}, roundTrips{};
    auto blockStart = Clock::now();
    for (auto _ : state) {
        index = (index + kStride) % containers;
        tube::Event e = c->sendWithReplySync(requests[size_t(index)]);
        if (!World::succeeded(e) || !e.message().body().at("ReplyExisted").asBool()) {
            state.SkipWithError("crated did not find an existing container");
            return;
        }
        if (++inBlock < kBlock)
            continue;
        lookups += Clock::now() - blockStart;
        state.PauseTiming();
        const auto echoStart = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            if (!echo->sendWithReplySync(echoRequest).isMessage()) {
                state.SkipWithError("the echo service does not answer");
                return;
            }
        roundTrips += Clock::now() - echoStart;
        echoes += kBlock;
        state.ResumeTiming();
        inBlock = 0;
        blockStart = Clock::now();
    }
    lookups += Clock::now() - blockStart;
    const double us = lookups.count() / double(std::max<int64_t>(1, state.iterations()));
    reportRate(state, "lookups_per_second", "lookup_us", us);
    if (echoes > 0) {
        state.counters["roundtrip_alongside_us"] = roundTrips.count() / double(echoes);
        state.counters["lookup_vs_roundtrip_alongside"] =
            us / (roundTrips.count() / double(echoes));
    }
    if (!gRoundTripUs)
        return;
    state.counters["tube_roundtrip_us"] = *gRoundTripUs;
    state.counters["lookup_vs_roundtrip"] = us / *gRoundTripUs;
}

// One iteration: the restart is outside the timing, the first look-up of class 2 inside.
void BM_ColdStart(benchmark::State& state) {
    if (!connectionOrSkip(state, true))
        return;
    const int containers = gCounts.containers;
    if (!World::get().ensureContainers(containers)) {
        state.SkipWithError("crated did not make the containers to look up");
        return;
    }
    double us = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = World::get().restartCrated();
        state.ResumeTiming();
        if (!c) {
            state.SkipWithError("crated did not start again");
            return;
        }
        const auto start = Clock::now();
        tube::Event e = c->sendWithReplySync(createOrLookup(identifierAt(containers / 2)));
        us = microsecondsPer(start, 1);
        c->cancel();
        if (!World::succeeded(e) || !e.message().body().at("ReplyExisted").asBool()) {
            state.SkipWithError("crated did not find an existing container");
            return;
        }
    }
    state.counters["cold_lookup_us"] = us;
    state.counters["containers"] = containers;
    state.counters["rebuild_10k_s"] = us / containers * 10'000 / 1e6;
}

// In this order: each row's peer runs before it.
void registerBenchmarks() {
    benchmark::internal::Benchmark* benchmarks[] = {
        benchmark::RegisterBenchmark("BM_TubeRoundTrip", BM_TubeRoundTrip)
            ->Iterations(gCounts.roundtrips),
        benchmark::RegisterBenchmark("BM_MkdirFloor", BM_MkdirFloor)
            ->ArgName("fsync")
            ->Arg(1)
            ->Arg(0)
            ->Iterations(gCounts.containers),
        benchmark::RegisterBenchmark("BM_CreateContainers", BM_CreateContainers)
            ->Iterations(gCounts.containers),
        benchmark::RegisterBenchmark("BM_LookupContainers", BM_LookupContainers)
            ->Iterations(gCounts.lookups),
        benchmark::RegisterBenchmark("BM_ColdStart", BM_ColdStart)->Iterations(1),
    };
    for (auto* b : benchmarks)
        b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

// Takes --containers=, --lookups= and --roundtrips= out of argv; false for a bad count.
bool takeCounts(int& argc, char** argv) {
    const struct {
        const char* prefix;
        int* count;
    } flags[] = {{"--containers=", &gCounts.containers},
                 {"--lookups=", &gCounts.lookups},
                 {"--roundtrips=", &gCounts.roundtrips}};
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        bool taken = false;
        for (const auto& flag : flags) {
            if (std::strncmp(argv[i], flag.prefix, std::strlen(flag.prefix)) != 0)
                continue;
            *flag.count = std::atoi(argv[i] + std::strlen(flag.prefix));
            if (*flag.count <= 0)
                return false;
            taken = true;
        }
        if (!taken)
            argv[kept++] = argv[i];
    }
    argc = kept;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--serve-echo") == 0)
        testsupport::serveService(argv[2], nullptr, testsupport::echoMessages);
    if (!takeCounts(argc, argv)) {
        std::fprintf(stderr, "containers_bench: counts must be positive\n");
        return 64;
    }
    registerBenchmarks();
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World::end();
    gFloors.clear();
    return 0;
}
