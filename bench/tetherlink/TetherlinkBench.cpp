// An app sends small requests through tetherd, the phone answers each: once with its window
// kept full, once with one request in flight. Beside them, interleaved batch by batch, the
// same number of round trips of the same payload over a raw Unix socket pair between two
// processes (the floor, one in flight; the goal is the app's round trip with one in flight
// within 4.5 times it: three hops each way against one). Each batch size of
// TETHERLINK_BENCH_MESSAGES (10,100,1000,10000) runs TETHERLINK_BENCH_REPETITIONS (5) times;
// printed per size: both round trips, the full window's time per message, the floor's round
// trip, and each round trip's median ratio to the floor with its spread.
// tetherd, hopd and the application registry run on a fresh device as in the process tests,
// with the fixture watch app installed.
#include "bench/support/PeerComparison.h"
#include "connectivity/launch/TQDServiceDefinition.h"
#include "connectivity/protobuf/TQDProtoFirstUnlockState.h"
#include "connectivity/protobuf/TQDProtoMessageResponse.h"
#include "containers/launch/QRVServiceDefinition.h"
#include "installhelper/launch/ZEHServiceDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/jqv/TrustStore.h"
#include "platform/tube/ExtensionSDK.h"
#include "platform/tube/UnixSocket.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"
#include "tools/workspacectl/FixtureApp.h"
#include "workspace/launch/WSServiceDefinition.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform;
using namespace std::chrono_literals;

constexpr const char* kPhone = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
constexpr const char* kService = "com.velbin.private.quorl.tetherlink";
constexpr size_t kPayload = 16;
// The first-unlock exchange: its service and message types.
constexpr const char* kUnlockService = "com.velbin.private.quorl.tetherlink.classd";
constexpr int kFirstUnlockState = 10;
constexpr int kFirstUnlockRequest = 11;
const size_t kRepetitions = benchsupport::envSize("TETHERLINK_BENCH_REPETITIONS", 5);

std::vector<int> batchSizes() {
    const char* text = std::getenv("TETHERLINK_BENCH_MESSAGES");
    std::string list = text && *text ? text : "10,100,1000,10000";
    std::vector<int> sizes;
    for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(',', at);
        sizes.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma == std::string::npos ? list.size() : comma + 1;
    }
    return sizes;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitForLog(testsupport::Device& device, const std::string& text) {
    return testsupport::waitUntil(
        [&] { return device.serviceLog(tetherd::kTQDServiceLabel).find(text) != std::string::npos; }, 20s);
}

// The device with the fixture app installed, a paired phone on its link and tetherd serving.
Result<std::unique_ptr<phone::PhoneLink>> startDevice(testsupport::Device& device, const std::string& items) {
    auto fail = [](const char* what) { return Error::withDescription("bench", 1, what); };
    if (!device.addService(crated::QRVServiceDefinition(crated::QRVBuiltProgramPath())).ok() ||
        !device.addService(installhelper::ZEHServiceDefinition(installhelper::ZEHBuiltProgramPath())).ok() ||
        !device.addService(workspaced::WSServiceDefinition(workspaced::WSBuiltProgramPath())).ok() ||
        !installhelper::ZEHRestoreInstallDaemonHome(device.root()).ok() ||
        !tube::installExtensionPoints(device.root()).ok() ||
        !jqv::installPlatformRootCertificate(device.root(), std::string(JQV_TEST_CERTS) + "/root.der").ok())
        return fail("the registry's services could not be set up");
    testsupport::letOthersThrough(device.root());
    if (!device.start().ok() || !device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok() ||
        !testsupport::waitUntil([] { return tube::UnixSocket::isLive(DevicePath(hop::kHOPLinkSocketPath)); }, 20s))
        return fail("hopd did not start");
    auto paired = device.pairPhone({"--id", kPhone, "--name", "Phone", "--prop", "PQDevicePropertyProductType=Phone9,1"});
    if (paired.exitCode != 0)
        return fail("the phone did not pair");
    const std::string item = items + "/item";
    if (!workspacectl::makeFixtureItem(item, {}, JQV_TEST_CERTS))
        return fail("no fixture item");
    auto installed = device.run(testsupport::builtProgram("tests/workspace/clients/workspace_client_installer"),
                                {"install", item});
    if (installed.exitCode != 0)
        return fail("the fixture app did not install");
    if (!device.addService(tetherd::TQDServiceDefinition(tetherd::TQDBuiltProgramPath())).ok() ||
        !waitForLog(device, "updated HOP with list of services: [com.example.phone]"))
        return fail("tetherd did not start");
    auto link = phone::PhoneLink::connectAt(DevicePath(hop::kHOPLinkSocketPath));
    if (!link.ok() || !(*link)->hello(kPhone, "Phone").ok())
        return fail("no phone link");
    return std::move(*link);
}

std::unique_ptr<testsupport::Process> startClient(testsupport::Device& device, const std::string& program,
                                                  const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> argv{testsupport::builtProgram(program)};
    argv.insert(argv.end(), args.begin(), args.end());
    auto launch = device.launch(argv);
    launch.stdoutPath = out;
    launch.stderrPath = out + ".err";
    auto p = testsupport::Process::start(launch);
    return p.ok() ? std::move(*p) : nullptr;
}

// The phone: acknowledges every send of the watch, answers each request (in the same write as
// its acknowledgement) and, as a phone does, the watch's question whether it was unlocked since
// it booted.
void answerRequests(phone::PhoneLink& link, std::atomic<bool>& stop) {
    connectivity::TQDProtoMessageResponse response;
    response.setVersion(1);
    response.setClientData(Data(kPayload, 'r'));
    const Data bytes = response.data();
    connectivity::TQDProtoFirstUnlockState unlocked;
    unlocked.setVersion(1);
    unlocked.setFirstUnlocked(true);
    while (!stop) {
        auto s = link.nextSend(200ms);
        if (!s)
            continue;
        if (s->protobufType == 1) {
            phone::SendOptions so;
            so.protobufType = 2;
            so.inResponseTo = s->identifier;
            so.options = Dictionary{{hop::HOPSendMessageOptionSubServiceKey, std::string("com.example.phone")}};
            (void)link.ackAndSendProtobuf(s->identifier, kService, bytes, so);
            continue;
        }
        (void)link.ack(s->identifier, true);
        if (s->protobufType == kFirstUnlockRequest) {
            phone::SendOptions so;
            so.protobufType = kFirstUnlockState;
            (void)link.sendProtobuf(kUnlockService, unlocked.data(), so);
        }
    }
}

// The floor's far end: echoes what it reads until the socket closes.
class RawEcho {
public:
    RawEcho() {
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(fds_[0]);
            char buffer[kPayload];
            ssize_t n;
            while ((n = ::read(fds_[1], buffer, sizeof buffer)) > 0)
                if (::write(fds_[1], buffer, size_t(n)) != n)
                    break;
            ::_exit(0);
        }
        ::close(fds_[1]);
    }
    ~RawEcho() {
        ::close(fds_[0]);
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }
    // Mean microseconds per round trip of `count`; -1 when the echo went away.
    double roundTripUs(int count) {
        char buffer[kPayload] = {};
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            if (::write(fds_[0], buffer, sizeof buffer) != ssize_t(sizeof buffer) ||
                ::read(fds_[0], buffer, sizeof buffer) != ssize_t(sizeof buffer))
                return -1;
        return benchsupport::secondsSince(start) * 1e6 / count;
    }

private:
    int fds_[2] = {-1, -1};
    pid_t child_ = -1;
};

// A batch of the app's requests in microseconds: each one's mean round trip and the batch's
// time over its count; -1 when not all were answered.
struct BatchTimes {
    double roundTripUs = -1;
    double perMessageUs = -1;
};

// `mode` is the app's: "bench" keeps the window full, "ping" one request in flight.
BatchTimes tetherlinkBatch(testsupport::Device& device, const char* mode, int count, int batch) {
    const std::string out = device.scratch("bench" + std::to_string(batch) + ".out");
    auto app = startClient(device, "tools/tetherapp/tetherapp", {mode, std::to_string(count)}, out);
    std::string done;
    testsupport::waitUntil(
        [&] {
            const std::string text = fileText(out);
            const size_t at = text.find("done ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                done = text.substr(at, text.find('\n', at) - at);
            return !done.empty();
        },
        600s);
    if (app)
        app->stop(1s);
    double seconds = 0, meanUs = 0;
    if (done.empty() || std::sscanf(done.c_str(), "done %lf %lf", &seconds, &meanUs) != 2)
        return {};
    return {meanUs, seconds * 1e6 / count};
}

// One batch size on all three sides, summed over the repetitions.
struct SizeTotals {
    double windowUs = 0, perMessageUs = 0, oneInFlightUs = 0, rawUs = 0;
    std::vector<double> oneInFlightRatios;
};

std::string microseconds(double total) { return std::to_string(total / double(kRepetitions)) + " us"; }

void reportSize(benchmark::State& state, int count, const SizeTotals& totals,
                const benchsupport::RatioSpread& window) {
    const std::string size = std::to_string(count);
    const auto mean = [](double total) { return total / double(kRepetitions); };
    const auto oneInFlight = benchsupport::spreadOf(totals.oneInFlightRatios);
    state.counters["round_trip_us_" + size] = mean(totals.windowUs);
    state.counters["per_message_us_" + size] = mean(totals.perMessageUs);
    state.counters["one_in_flight_us_" + size] = mean(totals.oneInFlightUs);
    state.counters["raw_us_" + size] = mean(totals.rawUs);
    state.counters["vs_raw_" + size] = window.median;
    state.counters["one_in_flight_vs_raw_" + size] = oneInFlight.median;
    benchsupport::printSpread(size + " messages, window full: tetherd " + microseconds(totals.windowUs) +
                                  " per round trip, " + microseconds(totals.perMessageUs) +
                                  " per message; raw " + microseconds(totals.rawUs) + " per round trip; vs_raw",
                              window);
    benchsupport::printSpread(size + " messages, one in flight: tetherd " + microseconds(totals.oneInFlightUs) +
                                  " per round trip; vs_raw",
                              oneInFlight);
}

void BM_TetherlinkVsRawRoundTrip(benchmark::State& state) {
    testsupport::Device device(testsupport::DeviceOptions{false, 1.0, true, false});
    const std::string items = device.scratch("items");
    auto link = startDevice(device, items);
    if (!link.ok()) {
        state.SkipWithError(link.error().description().c_str());
        return;
    }
    auto tool = startClient(device, "tools/tetherapp/tetherprivate", {}, device.scratch("private.out"));
    std::atomic<bool> stop = false;
    std::thread phoneSide([&] { answerRequests(**link, stop); });
    RawEcho raw;
    int batch = 0;
    double oneInFlightUs = 0; // the repetition's, for its ratio to the floor
    for (auto _ : state) {
        for (int count : batchSizes()) {
            SizeTotals totals;
            auto window = benchsupport::interleaved(
                kRepetitions,
                [&] {
                    const BatchTimes full = tetherlinkBatch(device, "bench", count, batch++);
                    const BatchTimes one = tetherlinkBatch(device, "ping", count, batch++);
                    if (full.roundTripUs <= 0 || one.roundTripUs <= 0)
                        return -1.0;
                    totals.windowUs += full.roundTripUs;
                    totals.perMessageUs += full.perMessageUs;
                    totals.oneInFlightUs += one.roundTripUs;
                    oneInFlightUs = one.roundTripUs;
                    return full.roundTripUs;
                },
                [&] {
                    const double us = raw.roundTripUs(count);
                    totals.rawUs += us;
                    totals.oneInFlightRatios.push_back(oneInFlightUs / us);
                    return us;
                },
                [](double o, double p) { return o / p; });
            if (!window) {
                state.SkipWithError("the app's requests were not all answered");
                break;
            }
            reportSize(state, count, totals, *window);
        }
    }
    stop = true;
    phoneSide.join();
    if (tool)
        tool->stop(1s);
}
BENCHMARK(BM_TetherlinkVsRawRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
