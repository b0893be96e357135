#pragma once

#include "tests/keybag/volumes/UserVolumeFixture.h"

#include <string>

namespace lockvaultd::testing {

// A native multi-user device whose login window is configured for the default ten users of
// 700 MB, watching "user_changed".
class SessionCreationFixture : public UserVolumeFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new user through loadUserSession with passcode "1234"; null on failure.
    LVSessionRecord loadNewUser(int* code = nullptr);
    LVSessionRecord loadExisting(int32_t uid, const char* passcode, int* code);

    bool userBagHasEntry(int32_t uid) const;
    platform::Dictionary lookup(const platform::Dictionary& request) const;
    // Whether "user_changed" was posted since the last call.
    bool userChangedPosted();
    static std::string homeOf(const LVSessionRecord& record);

private:
    int userChangedToken_ = -1;
};

} // namespace lockvaultd::testing
