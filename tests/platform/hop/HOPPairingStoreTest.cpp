// The paired phones on disk: a save killed at any step leaves the previous pairings readable,
// fingerprints and all.
#include "platform/hop/daemon/HOPPairingStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hoptest {
namespace {

using hopd::HOPPairing;
using hopd::HOPPairingStore;
using platform::AtomicWriteStep;

constexpr const char* kPhoneA = "6F1C2B1E-9A55-4E0B-8D3A-0C4A3C9E7B21";
constexpr const char* kPhoneB = "0B7D4E2A-1C3F-4A6B-9E8D-5F2A7C1B3D90";

HOPPairingStore::Contents contents(std::initializer_list<const char*> ids) {
    HOPPairingStore::Contents c;
    for (const char* id : ids)
        c.pairings[id] = HOPPairing{
            id, "Phone", "2D5A1C7E-3B4F-4E6A-9C8D-7E1F2A3B4C5D", {}, std::string(64, 'a')};
    c.active = *ids.begin();
    return c;
}

TEST(HOPPairingStore, ASaveKilledHalfWayLeavesThePreviousPairings) {
    testsupport::TempDir root("hop-store");
    platform::setDeviceRoot(root.path());
    ASSERT_TRUE(HOPPairingStore::save(contents({kPhoneA})));
    for (auto step : {AtomicWriteStep::TemporaryCreated, AtomicWriteStep::Written,
                      AtomicWriteStep::Prepared, AtomicWriteStep::Synced}) {
        SCOPED_TRACE(int(step));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::observeAtomicWriteStepsForTesting([step](AtomicWriteStep now) {
                if (now == step)
                    ::raise(SIGKILL);
            });
            (void)HOPPairingStore::save(contents({kPhoneA, kPhoneB}));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        auto loaded = HOPPairingStore::load();
        ASSERT_EQ(loaded.pairings.size(), 1u);
        EXPECT_EQ(loaded.active, kPhoneA);
        EXPECT_EQ(loaded.pairings[kPhoneA].fingerprint, std::string(64, 'a'));
    }
    ASSERT_TRUE(HOPPairingStore::save(contents({kPhoneA, kPhoneB})));
    EXPECT_EQ(HOPPairingStore::load().pairings.size(), 2u);
}

} // namespace
} // namespace hoptest
