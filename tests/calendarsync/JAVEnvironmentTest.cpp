// The environment's sync controller: made once, on first use, after the small store and the
// record map, by whichever caller comes first; the way out sees only what exists.
#include "calendarsync/JAVEnvironment.h"

#include "calendarsync/JAVSyncBundle/Models/JAVSyncSession.h"
#include "tests/calendarsync/StoreTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace storetest {
namespace {

class InertController : public JAVSyncSessionController {
public:
    std::shared_ptr<JAVEventStore> eventStore() override { return nullptr; }
    void createOrUpdateKZObject(const std::shared_ptr<platform::kz::KZChange>&) override {}
    void deleteKZObject(const std::shared_ptr<platform::kz::KZChange>&) override {}
    void removeAllItems() override {}
};

class JAVEnvironmentTest : public NoPairingTest {};

TEST_F(JAVEnvironmentTest, TheSyncControllerIsMadeOnceOnFirstUseAfterTheStoreAndTheMap) {
    auto environment = std::make_shared<JAVEnvironment>();
    EXPECT_FALSE(environment->syncController()) << "no maker, no controller";

    std::atomic<int> made = 0;
    std::atomic<bool> partsFirst = true;
    environment->setSyncControllerMaker([&](const std::shared_ptr<JAVEnvironment>& e) {
        ++made;
        if (!e->existingTinyStore() || !e->existingRecordMap())
            partsFirst = false;
        // The controller asks the environment for its parts while it is made.
        (void)e->tinyStore();
        return std::make_shared<InertController>();
    });
    EXPECT_FALSE(environment->existingSyncController()) << "asking what exists makes nothing";
    EXPECT_FALSE(environment->existingTinyStore());

    std::vector<std::shared_ptr<JAVSyncSessionController>> seen(8);
    std::vector<std::thread> callers;
    for (auto& slot : seen)
        callers.emplace_back([&environment, &slot] { slot = environment->syncController(); });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(partsFirst);
    for (const auto& controller : seen) {
        EXPECT_TRUE(controller);
        EXPECT_EQ(controller, seen.front());
    }
    EXPECT_EQ(environment->existingSyncController(), seen.front());
}

} // namespace
} // namespace storetest
