#pragma once

#include "keybag/lifecycle/LVUserSwitchNow.h"
#include "tests/keybag/creation/SessionCreationFixture.h"

#include <optional>
#include <string>

namespace lockvaultd::testing {

// A native multi-user device with its login window, on which users can be made and the
// early-boot session set-up run again as after a reboot, with the daemon's memory gone.
class SessionLifecycleFixture : public SessionCreationFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new user (passcode "1234"); -1 on failure.
    int32_t newUser();
    // Saves the table, writes nextsession.kb (or removes it), forgets everything in memory.
    void prepareBoot(std::optional<LVNextSessionRecord> next);
    void writeOpaqueFiles() const;
    bool opaqueFilesExist() const;

    // The home the file system redirects the data volume to; empty when none.
    std::string homeRedirect() const;
    static std::string homeOf(int32_t uid);
    // What the sandbox holds for the uid (Items, BootedInto, HomeDir, TmpDir).
    static platform::Dictionary sandboxState(int32_t uid);
    static platform::Array items(std::initializer_list<int64_t> numbers);
};

} // namespace lockvaultd::testing
