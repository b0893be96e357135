// The conduit's framed socket read through its read source over a socketpair, beside the same
// bytes moved by a plain send/recv loop in the same run. Goal: data frames at 0.9x the raw
// rate or better; dictionary frames per second are shown.
#include "appinstall/FRYSocket.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::Data;

constexpr size_t kDataFrame = 512 * 1024;
constexpr size_t kDataFrames = 512; // 256 MiB
constexpr size_t kDictionaryFrames = 100000;

Data frameBytes(uint8_t type, const Data& payload) {
    uint32_t n = uint32_t(payload.size());
    Data bytes(5 + payload.size());
    bytes[0] = type;
    for (int i = 0; i < 4; ++i)
        bytes[size_t(1 + i)] = uint8_t(n >> (8 * i));
    std::copy(payload.begin(), payload.end(), bytes.begin() + 5);
    return bytes;
}

// A dictionary whose property list is 300 bytes.
Data dictionaryFrame() {
    for (size_t n = 200; n < 300; ++n) {
        auto bytes = platform::writeBinaryPropertyList(
            platform::Value(platform::Dictionary{{"k", Data(n, 1)}}));
        if (bytes->size() == 300)
            return frameBytes(1, *bytes);
    }
    return {};
}

void sendAll(int fd, const Data& bytes, size_t times) {
    for (size_t i = 0; i < times; ++i) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }
}

// Frames through FRYSocket's read source.
void readThroughSocket(benchmark::State& state, const Data& frame, size_t frames) {
    for (auto _ : state) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        std::atomic<size_t> seen{0};
        platform::dispatch::Semaphore done(0);
        auto socket = appinstall::FRYSocket::initWithSocket(
            fds[0], [&](const std::optional<platform::Value>& object, const auto&) {
                if (object && ++seen == frames)
                    done.signal();
            });
        socket->resumeReadSource();
        std::thread writer([&] { sendAll(fds[1], frame, frames); });
        done.wait();
        writer.join();
        socket->invalidate();
        ::close(fds[1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * frame.size() * frames));
    state.SetItemsProcessed(int64_t(state.iterations() * frames));
}

// The same bytes by send and recv alone.
void readRaw(benchmark::State& state, const Data& frame, size_t frames) {
    Data buffer(kDataFrame);
    for (auto _ : state) {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        std::thread writer([&] { sendAll(fds[1], frame, frames); });
        size_t total = frame.size() * frames, got = 0;
        while (got < total) {
            ssize_t n = ::recv(fds[0], buffer.data(), std::min(buffer.size(), total - got), 0);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        writer.join();
        ::close(fds[0]);
        ::close(fds[1]);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * frame.size() * frames));
    state.SetItemsProcessed(int64_t(state.iterations() * frames));
}

void BM_DataFramesThroughFRYSocket(benchmark::State& state) {
    readThroughSocket(state, frameBytes(2, Data(kDataFrame, 7)), kDataFrames);
}
void BM_DataFramesRawSendRecv(benchmark::State& state) {
    readRaw(state, frameBytes(2, Data(kDataFrame, 7)), kDataFrames);
}
void BM_DictionaryFramesThroughFRYSocket(benchmark::State& state) {
    readThroughSocket(state, dictionaryFrame(), kDictionaryFrames);
}
void BM_DictionaryFramesRawSendRecv(benchmark::State& state) {
    readRaw(state, dictionaryFrame(), kDictionaryFrames);
}

BENCHMARK(BM_DataFramesThroughFRYSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataFramesRawSendRecv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DictionaryFramesThroughFRYSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DictionaryFramesRawSendRecv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
