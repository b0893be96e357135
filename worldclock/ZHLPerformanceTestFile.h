#pragma once

#include "platform/foundation/Value.h"

#include <string>

namespace meridians {

// The timestamps the city-add performance test reads, in "WorldClock-performance_test.plist"
// of the device's /tmp. Anyone may write there, so the file is opened without following a
// link, taken only when it is a regular file of ours, read with bounds, and replaced whole.
// Best effort: a failure is logged and nothing else.
class ZHLPerformanceTestFile {
public:
    static constexpr const char* kFileName = "WorldClock-performance_test.plist";

    // Sets "cityAddTest"'s entry to value, keeping the file's other contents.
    static void recordCityAddTestEntry(const std::string& entry, const platform::Dictionary& value);
    // Seconds since 1970 on the process clock.
    static double now();
    // The file's contents, or an empty dictionary when it is missing, not ours or unreadable.
    static platform::Dictionary read(int folder);

private:
    static bool write(int folder, const platform::Dictionary& contents);
};

} // namespace meridians
