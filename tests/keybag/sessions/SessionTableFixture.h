#pragma once

#include "keybag/daemon/LVEnvironment.h"
#include "keybag/sessions/LVUserSessionTable.h"
#include "tests/keybag/support/KeybagKernelTest.h"

#include <string>

namespace lockvaultd::testing {

// A fresh device root with an empty session table, no passwd entries, and the environment
// of a lone daemon on a device without user volumes (`env_`, which tests change).
class SessionTableFixture : public KeybagKernelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A record as the creation code makes it, reduced to what the table reads.
    static LVSessionRecord record(int32_t uid, platform::Dictionary extra = {});
    static LVSessionRecord addRecord(int32_t uid, platform::Dictionary extra = {});

    // The session file as it is on disk; empty when unreadable.
    platform::Dictionary sessionFile() const;
    void writeSessionFile(const platform::Dictionary& file) const;
    // The records of a session file's "BLOB".
    static platform::Array blobRecords(const platform::Dictionary& file);
    static platform::Data plistData(const platform::Value& value);

    // The daemon log's lines since the test began (through its early-boot log file).
    bool logged(const std::string& fragment) const;

    LVEnvironment env_;

private:
    int logFd_ = -1;
};

} // namespace lockvaultd::testing
