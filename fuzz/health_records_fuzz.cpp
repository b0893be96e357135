#include "platform/health/HealthRecordReader.h"
#include "platform/health/VTActivitySummary.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Health rows and summary archives come from other processes. The first byte picks which is
// read: a row of four fuzzed columns (kind by kind, as SQLite hands them back) through the
// row reader, or the rest of the input as a summary archive. A row read must be finite and
// not negative; an archive that decodes must come back the same once archived again.
namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    uint8_t byte() { return empty() ? 0 : *p_++; }
    std::string text() {
        size_t n = std::min<size_t>(byte(), size_t(end_ - p_));
        std::string out(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return out;
    }
    template <typename T> T number() {
        T value{};
        size_t n = std::min(sizeof(T), size_t(end_ - p_));
        std::memcpy(&value, p_, n);
        p_ += n;
        return value;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

const char* const kWords[] = {"VTQuantityTypeIdentifierStepCount",
                              "VTQuantityTypeIdentifierActiveEnergyBurned",
                              "VTQuantityTypeIdentifierDistanceWalkingRunning",
                              "count",
                              "kcal",
                              "kJ",
                              "m",
                              "mi",
                              "min"};

HealthColumn column(Input& in) {
    switch (in.byte() % 6) {
    case 0:
        return std::monostate{};
    case 1:
        return in.number<int64_t>();
    case 2:
        return in.number<double>();
    case 3:
        return in.text();
    case 4:
        return std::string(kWords[in.byte() % (sizeof(kWords) / sizeof(kWords[0]))]);
    default: {
        std::string bytes = in.text();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        Input in(data + 1, size - 1);
        std::vector<HealthColumn> row;
        size_t columns = 3 + in.byte() % 3;
        for (size_t i = 0; i < columns; ++i)
            row.push_back(column(in));
        if (auto record = readHealthQuantityRow(row, "fuzz"))
            if (!std::isfinite(record->baseValue) || record->baseValue < 0)
                std::abort();
        return 0;
    }
    platform::Data archive(data + 1, data + size);
    if (auto summary = VTActivitySummary::unarchive(archive)) {
        auto again = VTActivitySummary::unarchive(summary->archive());
        if (!again || !(*again == *summary))
            std::abort();
    }
    return 0;
}
