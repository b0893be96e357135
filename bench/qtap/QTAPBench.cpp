// Parses a payload of 100,000 track entries (about 50 MB) from its file with a delegate that
// keeps nothing, beside reading the same file into memory, in the same run; reports the
// parser's speed over the plain read (the goal: at least 0.3).
#include "bench/support/PeerComparison.h"
#include "platform/medialib/SV3QTAPPayloadWriter.h"
#include "platform/qtap/QTAPCode.h"
#include "platform/qtap/QTAPParser.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace platform;
using namespace platform::medialib;
using QTAP::QTAPCode;

// Also declared to the writer as the section's entry count, so the loop must add exactly this
// many.
constexpr uint32_t kEntries = 100000;

const std::string& workDir() {
    static const std::string dir = benchsupport::makeWorkDir("qtap_bench");
    return dir;
}

std::string payloadPath() {
    return workDir() + "/payload.qtap";
}

// Zero until writePayload has run; the benchmark passes it to the harness as the size of the work,
// so the payload has to be written first.
size_t payloadBytes = 0;

// About 500 bytes an entry: ids, counts, dates and the usual texts, with a long comment.
void writePayload() {
    SV3QTAPPayloadWriter writer;
    writer.beginSection(QTAPCode("adbs"), 0, kEntries);
    writer.beginListing();
    // This one text makes up about half of each entry.
    const std::string comment(260, 'c');
    for (uint32_t i = 0; i < kEntries; ++i) {
        // The casts and std::string values choose which kind of value a property holds. Entries 0
        // to 11 share "Album 0" while 0x1000016 goes from 1 to 12; entry 12 starts "Album 1" at 1
        // again.
        const SV3QTAPProperty properties[] = {
            {0x6000001, int64_t(i) + 1},
            {0x1000001, int64_t(1)},
            {0x2000001, "Track " + std::to_string(i)},
            {0xa000001, "Artist " + std::to_string(i % 500)},
            {0xa000004, "Album " + std::to_string(i / 12)},
            {0xa000006, std::string("Genre")},
            {0x2000005, int64_t(180000 + i)},
            {0x2000006, int64_t(1990 + i % 30)},
            {0x5000004, int64_t(i % 40)},
            {0x1000016, int64_t(i % 12 + 1)},
            {0x200001a, int64_t(12)},
            {0x6000009, int64_t(i) * 7},
            {0x5000007, int64_t(700000000 + i)},
            {0x600001c, comment},
        };
        writer.addEntry(properties);
    }
    writer.endListing();
    writer.endSection();
    const std::vector<uint8_t> data = writer.takeData();
    payloadBytes = data.size();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before anything reads it.
    std::ofstream(payloadPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    std::fprintf(stderr, "qtap_bench: %u entries, %zu bytes\n", kEntries, payloadBytes);
}

// Does the least a delegate can: it names the container codes and counts the elements reported to
// it, storing none of their bytes.
class CountingDelegate : public QTAP::ParserDelegate {
public:
    size_t leaves = 0;
    bool isContainerCode(uint32_t code) override {
        // Any other code is answered as not being a container.
        return code == QTAPCode("adbs") || code == QTAPCode("mlcl") || code == QTAPCode("mlit");
    }
    void didParseElement(uint32_t, const uint8_t*, uint32_t) override { ++leaves; }
};

void BM_ParsePayload(benchmark::State& state) {
    benchsupport::compare(
        state, "read_into_memory", payloadBytes,
        [] {
            return benchsupport::timed([] {
                // Both sides open the file inside the timing, so that cost falls on each of them.
                std::ifstream file(payloadPath(), std::ios::binary);
                QTAP::Parser parser(file);
                auto delegate = std::make_shared<CountingDelegate>();
                parser.setDelegate(delegate);
                // Any result but Finished makes the run count as failed, so a parse that stops
                // early is not taken for a fast one.
                const bool ok = parser.parse() == QTAP::Parser::Finished;
                benchmark::DoNotOptimize(delegate->leaves);
                return ok;
            });
        },
        [] {
            return benchsupport::timed([] {
                std::ifstream file(payloadPath(), std::ios::binary);
                // Allocating and zero-filling the buffer is part of the plain read's time.
                std::vector<char> bytes(std::filesystem::file_size(payloadPath()));
                file.read(bytes.data(), std::streamsize(bytes.size()));
                benchmark::DoNotOptimize(bytes.data());
                // A read that comes up short sets the stream's fail bit, which makes this false.
                return bool(file);
            });
        });
}

} // namespace

// Each repetition times both sides, and the count is fixed at seven rather than chosen by the
// library.
BENCHMARK(BM_ParsePayload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

int main(int argc, char** argv) {
    return benchsupport::runBenchmarks(argc, argv, writePayload, workDir);
}
