#pragma once

#include "tests/keybag/sessions/SessionTableFixture.h"

#include <string>
#include <vector>

namespace lockvaultd::testing {

// A native multi-user device: the volume tools installed under the root, the real volume
// code in the environment, no device passcode, a data partition of 12,000 MB and waits shrunk a thousandfold.
class UserVolumeFixture : public SessionTableFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static void setDataCapacityMB(int64_t megabytes);
    // The command lines the volume tools ran with, oldest first.
    std::vector<std::string> toolRuns() const;
    bool ran(const std::string& commandLine) const;
    // BSD names of the container's user volumes (the device's own two left out).
    std::vector<std::string> userVolumes() const;
    // Edits the volume's entry in the kernel's volume table.
    void markVolume(const std::string& bsdName, const char* key, platform::Value value) const;

    // A record as the creation code leaves it before its volume is made.
    static LVSessionRecord userRecord(int32_t uid, const std::string& home);

    struct FileState {
        bool exists = false;
        mode_t mode = 0; // permission bits with sticky bit
        uid_t uid = 0;
        gid_t gid = 0;
    };
    FileState stateOf(const std::string& devicePath) const;
};

} // namespace lockvaultd::testing
