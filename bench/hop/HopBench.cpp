// A 1 KB round trip phone → watch client → phone through hopd, beside the same round trip
// over a bare Unix socket pair (the floor; the goal is at most three times it); and a stream
// socket hopd hands over, beside a plain socket pair (the goal: at least 0.95 of it); and a
// file from the phone to a client beside a splice copy over a Unix socket (at least 0.7).
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPService.h"
#include "platform/hop/HOPSocket.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform;
using namespace platform::hop;

constexpr const char* kService = "com.velbin.bench.hop";
constexpr const char* kPhone = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
constexpr size_t kBytes = 1024;

// hopd on a fresh device and a phone that has said hello on its link.
Result<std::unique_ptr<phone::PhoneLink>> startHopAndPair(testsupport::Device& device) {
    if (!device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok() ||
        !device.start().ok() ||
        !testsupport::waitUntil([] { return tube::UnixSocket::isLive(DevicePath(kHOPLinkSocketPath)); },
                                std::chrono::seconds(20)))
        return Error::withDescription("bench", 1, "hopd did not start");
    auto phone = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
    if (!phone.ok() || !(*phone)->hello(kPhone, "Phone").ok())
        return Error::withDescription("bench", 2, "no phone link");
    return std::move(*phone);
}

// Answers every message at once, with the same bytes.
class Echo : public HOPServiceDelegate {
public:
    void incomingData(HOPService& s, const std::string&, const Data& data, const std::string&,
                      const HOPMessageContext& c) override {
        std::string id;
        Error error;
        s.sendData(data, {HOPDefaultPairedDevice}, 300,
                   Dictionary{{HOPSendMessageOptionPeerResponseIdentifierKey,
                               c.outgoingResponseIdentifier}},
                   &id, &error);
    }
};

void BM_HopRoundTrip(benchmark::State& state) {
    testsupport::Device device({.timeScale = 1.0});
    auto phone = startHopAndPair(device);
    if (!phone.ok())
        return state.SkipWithError(phone.error().localizedDescription().c_str());
    // hopd knows the phone once a send of it is answered.
    auto service = HOPService::initWithService(kService);
    if (!service)
        return state.SkipWithError("the service did not open");
    auto echo = std::make_shared<Echo>();
    service->addDelegate(echo, dispatch::Queue::serial("bench.echo"));
    const Data payload(kBytes, 0x5a);
    for (auto _ : state) {
        auto id = (*phone)->sendData(kService, payload);
        auto reply = id.ok() ? (*phone)->nextSend() : std::nullopt;
        if (!reply)
            return state.SkipWithError("no reply");
        (*phone)->ack(reply->identifier, true);
        (*phone)->ackFor(*id);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kBytes));
}

void BM_RawSocketRoundTrip(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
        return state.SkipWithError("socketpair");
    std::thread echo([fd = fds[1]] {
        std::vector<uint8_t> buffer(kBytes);
        for (;;) {
            size_t got = 0;
            while (got < kBytes) {
                ssize_t n = ::read(fd, buffer.data() + got, kBytes - got);
                if (n <= 0)
                    return;
                got += size_t(n);
            }
            if (!tube::UnixSocket::sendAll(fd, buffer).ok())
                return;
        }
    });
    std::vector<uint8_t> buffer(kBytes, 0x5a);
    for (auto _ : state) {
        tube::UnixSocket::sendAll(fds[0], buffer);
        for (size_t got = 0; got < kBytes;) {
            ssize_t n = ::read(fds[0], buffer.data() + got, kBytes - got);
            if (n <= 0)
                return state.SkipWithError("read");
            got += size_t(n);
        }
    }
    ::shutdown(fds[0], SHUT_RDWR);
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kBytes));
}

constexpr size_t kStreamBytes = 16u << 20;

// Moves kStreamBytes from `from` to `to`, a writer thread beside the reading one.
bool transfer(int from, int to) {
    std::thread writer([from] {
        std::vector<uint8_t> block(1 << 20, 0x33);
        for (size_t sent = 0; sent < kStreamBytes; sent += block.size())
            if (!tube::UnixSocket::sendAll(from, block).ok())
                return;
    });
    std::vector<uint8_t> buffer(1 << 20);
    size_t got = 0;
    while (got < kStreamBytes) {
        ssize_t n = ::read(to, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        got += size_t(n);
    }
    writer.join();
    return got == kStreamBytes;
}

void BM_HopStream(benchmark::State& state) {
    testsupport::Device device({.timeScale = 1.0});
    auto phone = startHopAndPair(device);
    if (!phone.ok())
        return state.SkipWithError(phone.error().localizedDescription().c_str());
    std::atomic<bool> done{false};
    std::optional<Error> failed;
    auto socket = HOPSocket::initSocketWithDevice(
        HOPDevice{}, Dictionary{{HOPOpenSocketOptionStreamNameKey, "bench"}},
        [&](const std::optional<Error>& error) {
            failed = error;
            done = true;
        },
        dispatch::Queue::serial("bench.socket"));
    auto name = (*phone)->nextStreamRequest();
    auto phoneEnd = name ? (*phone)->attachStream(kPhone, *name) : Error::posix(EIO, "no request");
    if (!phoneEnd.ok() || !testsupport::waitUntil([&] { return done.load(); }) || failed)
        return state.SkipWithError("no stream");
    for (auto _ : state)
        if (!transfer(phoneEnd->get(), socket->socket()))
            return state.SkipWithError("the stream broke");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}

void BM_SocketpairStream(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
        return state.SkipWithError("socketpair");
    for (auto _ : state)
        if (!transfer(fds[0], fds[1]))
            return state.SkipWithError("the socket pair broke");
    ::close(fds[0]);
    ::close(fds[1]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}

constexpr size_t kFileBytes = 64u << 20;

std::string makeFile(const std::string& directory) {
    const std::string path = directory + "/bench.bin";
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::vector<uint8_t> block(1 << 20, 0x42);
    for (size_t n = 0; n < kFileBytes; n += block.size())
        (void)!::write(fd.get(), block.data(), block.size());
    return path;
}

// Takes each spooled file and removes it.
class Sink : public HOPServiceDelegate {
public:
    void incomingResourceAtURL(HOPService&, const std::string&, const std::string& url,
                               const Dictionary&, const std::string&, const HOPMessageContext&) override {
        ::unlink(url.c_str());
        ++arrived;
    }
    std::atomic<int> arrived{0};
};

void BM_HopFileTransfer(benchmark::State& state) {
    testsupport::Device device({.timeScale = 1.0});
    auto phone = startHopAndPair(device);
    if (!phone.ok())
        return state.SkipWithError(phone.error().localizedDescription().c_str());
    auto service = HOPService::initWithService(kService);
    if (!service)
        return state.SkipWithError("the service did not open");
    auto sink = std::make_shared<Sink>();
    service->addDelegate(sink, dispatch::Queue::serial("bench.sink"));
    const std::string file = makeFile(device.root());
    int expected = 0;
    for (auto _ : state) {
        auto id = (*phone)->sendResource(kService, file, {});
        ++expected;
        if (!id.ok() || !(*phone)->ackFor(*id) ||
            !testsupport::waitUntil([&] { return sink->arrived == expected; }, std::chrono::seconds(60),
                                    std::chrono::milliseconds(1)))
            return state.SkipWithError("the file did not arrive");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

// The floor: the file spliced through a pipe onto a Unix socket and off it into a new file.
void BM_SpliceFileCopy(benchmark::State& state) {
    testsupport::TempDir dir("hop-bench");
    const std::string file = makeFile(dir.path());
    const std::string copy = dir.file("copy.bin");
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
        return state.SkipWithError("socketpair");
    auto pump = [](int in, int out, size_t bytes) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) < 0)
            return false;
        size_t moved = 0;
        while (moved < bytes) {
            ssize_t n = ::splice(in, nullptr, pipe[1], nullptr, std::min<size_t>(bytes - moved, 1 << 20),
                                 SPLICE_F_MOVE);
            if (n <= 0)
                break;
            for (ssize_t left = n; left > 0;) {
                ssize_t m = ::splice(pipe[0], nullptr, out, nullptr, size_t(left), SPLICE_F_MOVE);
                if (m <= 0)
                    return false;
                left -= m;
            }
            moved += size_t(n);
        }
        ::close(pipe[0]);
        ::close(pipe[1]);
        return moved == bytes;
    };
    for (auto _ : state) {
        FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        FileDescriptor out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        std::thread sender([&] { pump(in.get(), fds[0], kFileBytes); });
        bool ok = pump(fds[1], out.get(), kFileBytes);
        sender.join();
        if (!ok)
            return state.SkipWithError("splice");
    }
    ::close(fds[0]);
    ::close(fds[1]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

} // namespace

BENCHMARK(BM_SpliceFileCopy)->UseRealTime();
BENCHMARK(BM_HopFileTransfer)->UseRealTime();
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime();
BENCHMARK(BM_HopRoundTrip)->UseRealTime();
BENCHMARK(BM_SocketpairStream)->UseRealTime();
BENCHMARK(BM_HopStream)->UseRealTime();
BENCHMARK_MAIN();
