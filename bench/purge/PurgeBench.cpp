// A purgeable request through the purge service stand-in, beside a bare tube round trip in
// the same run, on a fresh simulated device:
//   BM_PurgeableRequest   200 purgeable requests to a registration of the urgency form
//                         served in this process, each on its own connection as the purge
//                         service asks, timed beside 200 round trips to an echo listener,
//                         each on its own connection too: speed_vs_tube >= 1/1.3 (our time
//                         at most 1.3 times the bare one) is the goal
// Times are reported, never asserted. Signed with the registration's entitlement, so the
// gate admits it.
#include "bench/support/PeerComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/purge/HoardpurgeClient.h"
#include "platform/purge/HoardpurgeRegister.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Listener.h"
#include "tests/support/Device.h"
#include "tests/support/ServiceServer.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using namespace platform;

constexpr const char* kPurgeService = "com.velbin.bench.purge";
constexpr const char* kEchoService = "com.velbin.bench.purge-echo";
constexpr size_t kRequests = 200;

// One device, the registration and the echo listener for the whole run.
class World {
public:
    static World& get() {
        static World* w = new World;
        return *w;
    }
    const std::string& failure() const { return failure_; }

private:
    World() {
        device_ = std::make_unique<testsupport::Device>();
        if (auto status = device_->start(); !status.ok()) {
            failure_ = status.error().description();
            return;
        }
        if (!purge::HoardpurgeRegister(
                kPurgeService, nullptr,
                [](int64_t, const Dictionary& info) { return std::optional<Dictionary>(info); },
                nullptr, nullptr, nullptr, nullptr)) {
            failure_ = "cannot register";
            return;
        }
        auto echo = tube::Listener::create(kEchoService, dispatch::Queue::concurrent("bench.echo"));
        if (!echo.ok()) {
            failure_ = echo.error().description();
            return;
        }
        echo_ = *echo;
        echo_->setNewConnectionHandler(
            [](std::shared_ptr<tube::Connection> c) { testsupport::echoMessages(c, false); });
        echo_->resume();
    }

    std::string failure_;
    std::unique_ptr<testsupport::Device> device_;
    std::shared_ptr<tube::Listener> echo_;
};

void BM_PurgeableRequest(benchmark::State& state) {
    if (!World::get().failure().empty()) {
        state.SkipWithError(World::get().failure().c_str());
        return;
    }
    const purge::HoardpurgeClient client(kPurgeService);
    bool ok = true;
    auto request = [&](size_t) { ok = ok && client.purgeable(1, "/private/var/").ok(); };
    auto roundTrip = [&](size_t) {
        auto connection = tube::Connection::create(kEchoService);
        connection->setEventHandler([](const tube::Event&) {});
        connection->resume();
        Dictionary body{{"HOARD_PURGE_OPERATIONS", Dictionary{}}};
        ok = ok && connection->sendWithReplySync(std::move(body)).isMessage();
        connection->cancel();
    };
    benchsupport::compareBatches(state, "tube", 0, kRequests, request, roundTrip);
    if (!ok)
        state.SkipWithError("a request failed");
}
BENCHMARK(BM_PurgeableRequest)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

std::string gWorkDir;
const std::string& workDir() {
    return gWorkDir;
}

} // namespace

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, nullptr, workDir);
}
