#pragma once

#include <string>

// Asks the crash-reporter support library, when the device has it, for a stackshot or a
// simulated crash report. Neither waits for or reports a result.
class ZULCrashSynthesizer {
public:
    static constexpr unsigned long long kExceptionCode = 0xADEADCAD;

    static void writeStackshot(const std::string& reason);
    static void writeCrashReport(const std::string& reason);

    // Looks the library up again on next use (tests that place or remove it).
    static void reloadForTesting();
};
