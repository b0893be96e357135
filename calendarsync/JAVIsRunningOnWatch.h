#pragma once

#include <optional>

// True unless the job definition of the phone's home-screen service is installed. Computed
// once per process.
bool JAVIsRunningOnWatch();
// Tests: a value replaces the answer, none goes back to the job-file check.
void JAVSetRunningOnWatchForTesting(std::optional<bool> value);
