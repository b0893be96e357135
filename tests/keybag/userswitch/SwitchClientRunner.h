#pragma once

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace lockvaultd::testing {

// The signed variants of tests/keybag/clients/switch_client.
enum class SwitchCaller {
    None,         // no entitlements
    All,          // bubble pop, sync, switch and login window
    BubbleDaemon, // the sync-bubble daemon's entitlement
};

// One switch_client run on a device root: started in the background, read when it ends.
class SwitchClientRun {
public:
    SwitchClientRun(const std::string& root, SwitchCaller caller,
                    const std::vector<std::string>& script);

    bool started() const { return process_ != nullptr; }
    // What it printed so far.
    std::string output() const;
    // Until a line holding `text` shows (at most 30 s of real time).
    bool waitForOutput(const std::string& text) const;
    // Its exit status, -1 when it did not end within 60 s.
    int finish();

private:
    testsupport::TempDir dir_{"switchclient"};
    std::unique_ptr<testsupport::Process> process_;
    std::string why_;
};

} // namespace lockvaultd::testing
