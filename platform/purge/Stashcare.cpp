#include "platform/purge/Stashcare.h"

#include "platform/dispatch/Queue.h"
#include "platform/log/Logger.h"
#include "platform/purge/StashcareStore.h"

#include <future>
#include <memory>
#include <mutex>

namespace platform::purge {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.hoardpurge", "stashcare");
    return *l;
}

std::mutex observerMutex;
std::function<void(StashcareRemovalStep)> observer;

void observe(StashcareRemovalStep step) {
    std::function<void(StashcareRemovalStep)> current;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        current = observer;
    }
    if (current)
        current(step);
}

// The file first: a removal cut short leaves a record whose file is gone, which the next
// removal finishes, never a file nothing lists.
std::optional<Error> removeNow(const StashcareAsset& asset) {
    if (auto status = StashcareStore::removeFile(asset); !status.ok())
        return status.error();
    observe(StashcareRemovalStep::FileRemoved);
    if (auto status = StashcareStore::removeRecord(asset); !status.ok())
        return status.error();
    observe(StashcareRemovalStep::RecordRemoved);
    return std::nullopt;
}

} // namespace

void StashcareEnumerateAssets(int64_t, int64_t,
                              const std::function<bool(const StashcareAsset&)>& block) {
    auto store = StashcareStore::load();
    if (!store.ok()) {
        logger().error("cannot read the asset store: %{public}s", store.error().description());
        return;
    }
    for (const auto& asset : store->assets())
        if (!block(asset))
            return;
}

void StashcareRemove(const StashcareAsset& asset,
                     std::function<void(std::optional<Error>)> completion) {
    auto store = StashcareStore::load();
    if (!store.ok() || !store->completesAfterReturn()) {
        auto error = removeNow(asset);
        if (completion)
            completion(std::move(error));
        return;
    }
    auto returned = std::make_shared<std::promise<void>>();
    std::shared_future<void> hasReturned = returned->get_future().share();
    dispatch::globalQueue()->async([asset, completion = std::move(completion), hasReturned] {
        hasReturned.wait();
        auto error = removeNow(asset);
        if (completion)
            completion(std::move(error));
    });
    returned->set_value();
}

void observeStashcareRemovalStepsForTesting(std::function<void(StashcareRemovalStep)> next) {
    std::lock_guard<std::mutex> lock(observerMutex);
    observer = std::move(next);
}

} // namespace platform::purge
