// A 1 KB round trip phone → watch client → phone through hopd, beside the same round trip
// over a bare Unix socket pair (the floor; the goal is at most three times it); and a stream
// socket hopd hands over, beside a plain socket pair (the goal: at least 0.95 of it); and a
// file from the phone to a client beside a splice copy over a Unix socket (at least 0.7).
// Then, in rounds that interleave ours with its peers, the medians: the round trip beside a
// raw and a bare TLS 1.3 ping-pong, a file from a watch client to the phone beside the same
// bytes over bare TLS 1.3, and the round trip while a 256 MB file streams to the phone.
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/hop/HOPIdentity.h"
#include "platform/hop/HOPTLSChannel.h"
#include "platform/hop/HOPService.h"
#include "platform/hop/HOPSocket.h"
#include "platform/hop/daemon/HOPServiceDefinition.h"
#include "platform/tube/UnixSocket.h"
#include "tests/support/Device.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/phone/PhoneLink.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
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

// hopd on a fresh device and a phone paired through the ceremony, its hello taken.
Result<std::unique_ptr<phone::PhoneLink>> startHopAndPair(testsupport::Device& device) {
    // The order matters: the service is registered before the device starts, and the link socket
    // has to be live before the steps below connect to it.
    if (!device.addService(hopd::HOPServiceDefinition(hopd::HOPBuiltProgramPath())).ok() ||
        !device.start().ok() ||
        !testsupport::waitUntil([] { return tube::UnixSocket::isLive(DevicePath(kHOPLinkSocketPath)); },
                                std::chrono::seconds(20)))
        return Error::withDescription("bench", 1, "hopd did not start");
    if (device.pairPhone({"--id", kPhone, "--name", "Phone"}).exitCode != 0)
        return Error::withDescription("bench", 2, "the phone did not pair");
    auto phone = phone::PhoneLink::connectAt(DevicePath(kHOPLinkSocketPath));
    // The hello must carry the same identifier that was paired above. The short-circuit also keeps
    // *phone from being used when the connection failed.
    if (!phone.ok() || !(*phone)->hello(kPhone, "Phone").ok() || !(*phone)->awaitPaired().ok())
        return Error::withDescription("bench", 2, "no phone link");
    // The link is held by a unique_ptr, which can't be copied, so it is moved out of the local
    // result.
    return std::move(*phone);
}

// Answers every message at once, with the same bytes.
class Echo : public HOPServiceDelegate {
public:
    void incomingData(HOPService& s, const std::string&, const Data& data, const std::string&,
                      const HOPMessageContext& c) override {
        // Both are filled by the call and then dropped: a reply that could not be sent shows up
        // only as a missing one in the phone's nextSend().
        std::string id;
        Error error;
        // Passing on the message's outgoingResponseIdentifier ties the reply to the message it
        // answers.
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
    // One trip is the phone's send, the echo's reply, and the acknowledgements for both
    // directions, all inside the measured loop. *id is read only after id.ok(), because a failed
    // send leaves reply empty and ends the run.
    for (auto _ : state) {
        auto id = (*phone)->sendData(kService, payload);
        auto reply = id.ok() ? (*phone)->nextSend() : std::nullopt;
        if (!reply)
            return state.SkipWithError("no reply");
        (*phone)->ack(reply->identifier, true);
        (*phone)->ackFor(*id);
    }
    // The payload crosses twice per trip, so each iteration counts 2,048 bytes.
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
            // A stream socket keeps no message boundaries, so one read may return only part of the
            // 1,024 bytes. Both ends count up to kBytes before they treat a message as complete.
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
    // The shutdown above makes the echo thread's blocked read return 0, which ends it; without
    // that the join would wait forever. The descriptors are closed only after the join, so that
    // the thread never uses a closed one.
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * kBytes));
}

// 16 MiB, a whole multiple of the 1 MiB block that transfer() writes. The writer therefore sends
// exactly what the reader waits for, and nothing is left in the socket for the next iteration.
constexpr size_t kStreamBytes = 16u << 20;

// Moves kStreamBytes from `from` to `to`, a writer thread beside the reading one.
bool transfer(int from, int to) {
    // A socket buffer holds far less than 16 MiB, so writing and reading on a single thread would
    // block in the write with nobody draining the other end.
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
    // False when the stream ended early or failed, which the callers report as a broken stream.
    return got == kStreamBytes;
}

void BM_HopStream(benchmark::State& state) {
    testsupport::Device device({.timeScale = 1.0});
    auto phone = startHopAndPair(device);
    if (!phone.ok())
        return state.SkipWithError(phone.error().localizedDescription().c_str());
    // The callback sets failed first and done second, and this function reads failed only after it
    // has seen done. That order through the atomic is what makes the plain failed variable
    // readable from this thread.
    std::atomic<bool> done{false};
    std::optional<Error> failed;
    auto socket = HOPSocket::initSocketWithDevice(
        HOPDevice{}, Dictionary{{HOPOpenSocketOptionStreamNameKey, "bench"}},
        [&](const std::optional<Error>& error) {
            failed = error;
            done = true;
        },
        dispatch::Queue::serial("bench.socket"));
    // The socket request above completes only with the phone's help: the phone picks up the stream
    // request by name and attaches its own end, and only then does the wait for the callback
    // begin.
    auto name = (*phone)->nextStreamRequest();
    auto phoneEnd = name ? (*phone)->attachStream(kPhone, *name) : Error::posix(EIO, "no request");
    if (!phoneEnd.ok() || !testsupport::waitUntil([&] { return done.load(); }) || failed)
        return state.SkipWithError("no stream");
    // From here on the bytes run between two descriptors through the same transfer() that
    // BM_SocketpairStream uses, so the two rates can be compared directly.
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

// 64 MiB, again a whole number of the 1 MiB blocks that makeFile writes: 64 of them.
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
        // Counted after the unlink, so once the benchmark sees the new count the spooled copy is
        // already gone and copies don't pile up over the iterations.
        ++arrived;
    }
    // Atomic because the delegate increments it while the benchmark thread polls it.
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
        // An iteration ends only when the phone has its acknowledgement and the sink has been
        // handed the file. The expected count grows by one per send, so an arrival from an earlier
        // iteration can't satisfy the wait.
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
    // splice() needs a pipe on at least one side, so file and socket can't be joined directly:
    // each pump moves data from its input into a private pipe and from there to its output. The
    // same lambda serves both directions.
    auto pump = [](int in, int out, size_t bytes) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) < 0)
            return false;
        size_t moved = 0;
        while (moved < bytes) {
            // Asking for no more than what is left keeps the receiving pump from taking bytes
            // beyond this file.
            ssize_t n = ::splice(in, nullptr, pipe[1], nullptr, std::min<size_t>(bytes - moved, 1 << 20),
                                 SPLICE_F_MOVE);
            if (n <= 0)
                break;
            // splice() may move less than it was asked to, so the pipe is emptied completely
            // before more goes in. Otherwise the leftover bytes would never be counted against the
            // right chunk.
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
        // The sender has its own thread because the socket can hold only a small part of the 64
        // MiB; the receiving pump has to drain it at the same time.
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


// -- Interleaved rounds: ours and its peers one after the other, medians at the end.

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Takes a copy, so sorting doesn't disturb the caller's order, which ratios() needs to pair values
// by round. Seven values give the fourth smallest; an even count gives the upper of the two middle
// ones, and an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each round's ratio of ours to its peer, so that the load of the moment cancels out.
std::vector<double> ratios(const std::vector<double>& ours, const std::vector<double>& peer) {
    std::vector<double> out;
    // Values are paired by index, up to the shorter list: 30 us beside 10 us gives 3. A peer value
    // of zero or below gives 0 instead of a meaningless quotient.
    for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
        out.push_back(peer[i] > 0 ? ours[i] / peer[i] : 0);
    return out;
}

// "median [lowest..highest]"
std::string spread(const std::vector<double>& v, const char* format) {
    // On an empty list minmax_element returns the end iterator, which must not be dereferenced
    // below.
    if (v.empty())
        return "-";
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char out[96];
    // The format is used three times, so it must take exactly one double: "%.1f" becomes "%.1f
    // [%.1f..%.1f]", and the values 1, 2 and 3 print as "2.0 [1.0..3.0]".
    const std::string f = std::string(format) + " [" + format + ".." + format + "]";
    std::snprintf(out, sizeof out, f.c_str(), median(v), *lo, *hi);
    return out;
}

// Mean microseconds of one 1 KB round trip through hopd.
double hopRoundTrip(phone::PhoneLink& phone, int n) {
    const Data payload(kBytes, 0x5a);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        auto id = phone.sendData(kService, payload);
        std::optional<phone::LinkSend> reply;
        // While a file is streaming, its arrival can come ahead of the echo, so resources are
        // acknowledged and passed over until another kind of send turns up. A failed send or an
        // empty nextSend() leaves reply empty, and the function returns -1.
        while (id.ok() && (reply = phone.nextSend()) && reply->type == "resource")
            phone.ack(reply->identifier, true);
        if (!reply)
            return -1;
        phone.ack(reply->identifier, true);
        phone.ackFor(*id);
    }
    return micros(Clock::now() - start) / n;
}

double rawRoundTrip(int n) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    // This echo stops by itself after n messages, so unlike in BM_RawSocketRoundTrip no shutdown
    // is needed before the join.
    std::thread echo([fd = fds[1], n] {
        std::vector<uint8_t> buffer(kBytes);
        for (int i = 0; i < n; ++i) {
            for (size_t got = 0; got < kBytes;) {
                ssize_t r = ::read(fd, buffer.data() + got, kBytes - got);
                if (r <= 0)
                    return;
                got += size_t(r);
            }
            (void)tube::UnixSocket::sendAll(fd, buffer);
        }
    });
    std::vector<uint8_t> buffer(kBytes, 0x5a);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        (void)tube::UnixSocket::sendAll(fds[0], buffer);
        for (size_t got = 0; got < kBytes;) {
            ssize_t r = ::read(fds[0], buffer.data() + got, kBytes - got);
            if (r <= 0)
                break;
            got += size_t(r);
        }
    }
    // The clock is read before the join, so that ending the thread isn't counted.
    const double out = micros(Clock::now() - start) / n;
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return out;
}

// Two ends of bare TLS 1.3 over a Unix socket pair, with the link's own keys and cipher.
struct TlsPair {
    // The client holds the end opened with the first identity, the server the end opened with the
    // second.
    std::unique_ptr<HOPTLSChannel> client, server;
};

std::optional<TlsPair> tlsPair(const HOPIdentity& a, const HOPIdentity& b) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
        return std::nullopt;
    const auto by = Clock::now() + std::chrono::seconds(10);
    // A placeholder that the accepting thread overwrites; it may be read only after the join.
    Result<std::unique_ptr<HOPTLSChannel>> server = Error::posix(EIO, "");
    // A TLS handshake needs both sides to answer each other, so accept runs on its own thread
    // while connect runs here. Both share one deadline, ten seconds from now.
    std::thread accepting([&] { server = HOPTLSChannel::accept(FileDescriptor(fds[1]), b, by); });
    auto client = HOPTLSChannel::connect(FileDescriptor(fds[0]), a, "bench", by);
    accepting.join();
    if (!client.ok() || !server.ok())
        return std::nullopt;
    return TlsPair{std::move(*client), std::move(*server)};
}

// One read may return less than was asked for, so this loops until n bytes are in; a result of 0
// or below ends it with false.
bool readAll(HOPTLSChannel& c, uint8_t* out, size_t n) {
    for (size_t got = 0; got < n;) {
        ssize_t r = c.read(out + got, n - got);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

double tlsRoundTrip(TlsPair& tls, int n) {
    std::thread echo([&] {
        std::vector<uint8_t> buffer(kBytes);
        // Ends after n messages, or earlier when a read fails, so the join below has a thread that
        // finishes.
        for (int i = 0; i < n && readAll(*tls.server, buffer.data(), kBytes); ++i)
            tls.server->writeAll(buffer, Clock::now() + std::chrono::seconds(10));
    });
    std::vector<uint8_t> buffer(kBytes, 0x5a);
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        // The deadline is computed anew for each write; a single one for the whole run would
        // expire during a long series.
        tls.client->writeAll(buffer, Clock::now() + std::chrono::seconds(10));
        readAll(*tls.client, buffer.data(), kBytes);
    }
    const double out = micros(Clock::now() - start) / n;
    echo.join();
    return out;
}

// MB/s of the file's bytes over bare TLS, written to a file at the far end as the phone does.
double tlsFile(TlsPair& tls, const std::string& file, const std::string& copy, size_t bytes) {
    const auto start = Clock::now();
    std::thread sender([&] {
        FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        // The sender's pieces have the size of the platform's own outgoing chunk constant, so the
        // bare connection isn't favoured by larger writes.
        std::vector<uint8_t> block(kHOPOutgoingChunkBytes);
        for (ssize_t n; (n = ::read(in.get(), block.data(), block.size())) > 0;)
            tls.client->writeAll(std::span<const uint8_t>(block.data(), size_t(n)), Clock::now() + std::chrono::seconds(30));
    });
    FileDescriptor out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::vector<uint8_t> buffer(64 * 1024);
    size_t got = 0;
    // The connection stays open for later rounds, so there is no end of stream to wait for: the
    // receiver knows the file is complete by its byte count. It also leaves nothing unread for the
    // next use of the pair.
    while (got < bytes) {
        ssize_t n = tls.server->read(buffer.data(), buffer.size());
        if (n <= 0)
            break;
        (void)!::write(out.get(), buffer.data(), size_t(n));
        got += size_t(n);
    }
    sender.join();
    ::unlink(copy.c_str());
    // MB here means 10^6 bytes: the 67,108,864 bytes of a 64 MiB file in half a second give 134.2.
    // hopFileToPhone() uses the same unit, so the ratio of the two holds.
    return double(bytes) / std::chrono::duration<double>(Clock::now() - start).count() / 1e6;
}

// Sends the file from the watch client to the phone; the phone's copy once it is all in.
std::optional<phone::LinkSend> sendToPhone(HOPService& service, phone::PhoneLink& phone, const std::string& file) {
    std::string id;
    Error error;
    auto url = file;
    if (!service.sendResourceAtURL(url, Dictionary{}, {HOPDefaultPairedDevice}, 100, {}, &id, &error))
        return std::nullopt;
    // Whatever else reaches the phone before the file is acknowledged and dropped. The loop ends
    // with the first resource, or with nothing when nextSend() comes back empty.
    for (;;) {
        auto got = phone.nextSend(std::chrono::seconds(120));
        if (!got)
            return std::nullopt;
        phone.ack(got->identifier, true);
        if (got->type == "resource")
            return got;
    }
}

double hopFileToPhone(HOPService& service, phone::PhoneLink& phone, const std::string& file, size_t bytes) {
    const auto start = Clock::now();
    auto got = sendToPhone(service, phone, file);
    if (!got)
        return -1;
    // The rate is taken before the phone's copy is deleted, so the deletion isn't measured.
    const double out = double(bytes) / std::chrono::duration<double>(Clock::now() - start).count() / 1e6;
    ::unlink(got->path.c_str());
    return out;
}

// Round trips while a large file streams to the phone on the same link.
double roundTripDuringTransfer(HOPService& service, phone::PhoneLink& phone, const std::string& file) {
    std::string id;
    Error error;
    if (!service.sendResourceAtURL(file, Dictionary{}, {HOPDefaultPairedDevice}, 100, {}, &id, &error))
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the file is under way
    const double out = hopRoundTrip(phone, 200);
    // Waiting for the file here keeps the transfer out of the next round, whose plain round trips
    // are the idle figure that the busy one is divided by.
    for (;;) { // the rest of the file, then its copy goes
        auto got = phone.nextSend(std::chrono::seconds(120));
        if (!got)
            break;
        phone.ack(got->identifier, true);
        if (got->type == "resource") {
            ::unlink(got->path.c_str());
            break;
        }
    }
    return out;
}

// Writes whole 1 MiB blocks, so a size that isn't a multiple of that is rounded up; both callers
// pass exact multiples.
std::string makeFileOf(const std::string& path, size_t bytes) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::vector<uint8_t> block(1 << 20, 0x42);
    for (size_t n = 0; n < bytes; n += block.size())
        (void)!::write(fd.get(), block.data(), block.size());
    return path;
}

// Runs after the registered benchmarks, on a device and a pairing of its own. Its result becomes
// the exit status of the program: 1 when the setup fails, otherwise 0.
int interleavedRounds() {
    testsupport::Device device({.timeScale = 1.0});
    auto phone = startHopAndPair(device);
    auto service = HOPService::initWithService(kService);
    if (!phone.ok() || !service) {
        std::fprintf(stderr, "hop_bench: no phone link for the interleaved rounds\n");
        return 1;
    }
    // hopRoundTrip() depends on this delegate: without an echo on the service, the phone would get
    // no reply to its messages.
    auto echo = std::make_shared<Echo>();
    service->addDelegate(echo, dispatch::Queue::serial("bench.echo"));
    testsupport::TempDir dir("hop-bench-rounds");
    auto a = HOPIdentity::loadOrCreate(dir.file("a.pem"), "a");
    auto b = HOPIdentity::loadOrCreate(dir.file("b.pem"), "b");
    auto tls = tlsPair(*a, *b);
    if (!tls)
        return 1;
    // Both are whole MiB counts, as makeFileOf() needs, and kToPhone is also the byte count that
    // tlsFile() waits for.
    constexpr size_t kToPhone = 64u << 20, kLarge = 256u << 20;
    const std::string file = makeFileOf(dir.file("to-phone.bin"), kToPhone);
    const std::string large = makeFileOf(dir.file("large.bin"), kLarge);
    std::vector<double> hop, raw, bare, fileHop, fileTls, busy;
    constexpr int kRounds = 7, kTrips = 1000;
    // Each pass adds one value to each list, so the same index means the same round in all six;
    // ratios() relies on this. One TLS pair serves all rounds, so the handshake isn't part of any
    // figure.
    for (int round = 0; round < kRounds; ++round) {
        raw.push_back(rawRoundTrip(kTrips));
        hop.push_back(hopRoundTrip(**phone, kTrips));
        bare.push_back(tlsRoundTrip(*tls, kTrips));
        fileTls.push_back(tlsFile(*tls, file, dir.file("copy.bin"), kToPhone));
        fileHop.push_back(hopFileToPhone(*service, **phone, file, kToPhone));
        busy.push_back(roundTripDuringTransfer(*service, **phone, large));
    }
    std::printf("\ninterleaved rounds: %d; medians [lowest..highest], ratios taken round by round\n", kRounds);
    std::printf("  1 KB round trip through hopd (TLS, pinned)   %s us\n", spread(hop, "%.1f").c_str());
    std::printf("  1 KB raw Unix-socket ping-pong               %s us\n", spread(raw, "%.1f").c_str());
    std::printf("  1 KB bare TLS 1.3 ping-pong                  %s us\n", spread(bare, "%.1f").c_str());
    // For times, ours over the peer's is better when lower. The median is taken over the per-round
    // ratios, so it need not equal the quotient of the two medians printed above.
    std::printf("    hopd / raw                                 %s x (goal <= 3, moonshot <= 2)\n",
                spread(ratios(hop, raw), "%.2f").c_str());
    std::printf("    hopd / bare TLS                            %s x\n", spread(ratios(hop, bare), "%.2f").c_str());
    std::printf("  64 MiB file watch client -> phone            %s MB/s\n", spread(fileHop, "%.1f").c_str());
    std::printf("  64 MiB over bare TLS 1.3, same cipher        %s MB/s\n", spread(fileTls, "%.1f").c_str());
    // These are rates, not times, so here a higher ratio is better.
    std::printf("    hopd / bare TLS                            %s (goal >= 0.7, moonshot 0.9)\n",
                spread(ratios(fileHop, fileTls), "%.2f").c_str());
    std::printf("  1 KB round trip while 256 MB streams         %s us\n", spread(busy, "%.1f").c_str());
    std::printf("    busy / idle                                %s x (goal <= 2)\n",
                spread(ratios(busy, hop), "%.2f").c_str());
    // The goals are only printed: missing one doesn't change the exit status.
    return 0;
}

} // namespace

// Much of the work happens on other threads and in hopd, which the CPU time of the benchmark
// thread would leave out, so these benchmarks all go by the wall clock.
BENCHMARK(BM_SpliceFileCopy)->UseRealTime();
BENCHMARK(BM_HopFileTransfer)->UseRealTime();
BENCHMARK(BM_RawSocketRoundTrip)->UseRealTime();
BENCHMARK(BM_HopRoundTrip)->UseRealTime();
BENCHMARK(BM_SocketpairStream)->UseRealTime();
BENCHMARK(BM_HopStream)->UseRealTime();
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The rounds start only after the library has finished, so their table comes after its report.
    return interleavedRounds();
}
