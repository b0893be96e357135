/*
 * Keeps a by-day index of workouts that is rebuilt whole on every fetch. The first start registers
 * for store changes, and both starts and changes lead to a fetch on the serial queue, which swaps
 * in the new index and then calls the handlers. The mutex guards the start date, handlers and
 * index, so days can be read from any thread.
 */
#include "platform/health/VGUIWorkoutDataProvider.h"

#include "platform/notify/Notify.h"

std::shared_ptr<VGUIWorkoutDataProvider>
VGUIWorkoutDataProvider::create(std::shared_ptr<VTHealthStore> store) {
    // The constructor is private, so make_shared cannot reach it; shared ownership is required
    // because fetching relies on weak_from_this.
    return std::shared_ptr<VGUIWorkoutDataProvider>(new VGUIWorkoutDataProvider(std::move(store)));
}

VGUIWorkoutDataProvider::VGUIWorkoutDataProvider(std::shared_ptr<VTHealthStore> store)
    : store_(std::move(store)),
      queue_(platform::dispatch::Queue::serial("com.velbin.vigorui.workouts")) {}

VGUIWorkoutDataProvider::~VGUIWorkoutDataProvider() {
    // The token stays -1 if fetching was never started.
    if (notifyToken_ >= 0)
        notify_cancel(notifyToken_);
}

void VGUIWorkoutDataProvider::addUpdateHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

void VGUIWorkoutDataProvider::startFetchingFromDate(VTActivitySummary::Date date) {
    {
        std::lock_guard lock(mutex_);
        // Only the first start registers; later ones just move the date and fetch again.
        bool first = !from_;
        from_ = date;
        if (first) {
            std::weak_ptr<VGUIWorkoutDataProvider> weak = weak_from_this();
            notify_register_dispatch(kVTHealthStoreDidChangeNotification, &notifyToken_, queue_,
                                     [weak](int) {
                                         if (auto alive = weak.lock())
                                             alive->fetch();
                                     });
        }
    }
    std::weak_ptr<VGUIWorkoutDataProvider> weak = weak_from_this();
    queue_->async([weak] {
        if (auto alive = weak.lock())
            alive->fetch();
    });
}

// On the provider's queue.
void VGUIWorkoutDataProvider::fetch() {
    VTActivitySummary::Date from;
    {
        std::lock_guard lock(mutex_);
        // Set before any fetch can be queued, so it holds a value here.
        from = *from_;
    }
    // Built without the lock, so readers keep getting the previous index during the store read.
    std::map<int64_t, std::vector<VTWorkout>> byDay;
    for (VTWorkout& workout : store_->workoutsFrom(from))
        byDay[VTActivitySummaryIndexForDate(workout.startDate)].push_back(std::move(workout));
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        byDay_ = std::move(byDay);
        // Handlers are copied and called after unlocking, so one may call workoutsForDay, which
        // takes the same mutex, without deadlock.
        handlers = handlers_;
    }
    for (const auto& handler : handlers)
        handler();
}

std::vector<VTWorkout> VGUIWorkoutDataProvider::workoutsForDay(int64_t dayIndex) const {
    std::lock_guard lock(mutex_);
    auto found = byDay_.find(dayIndex);
    // A day without workouts gives an empty list; otherwise the caller gets its own copy.
    return found == byDay_.end() ? std::vector<VTWorkout>{} : found->second;
}

bool VGUIWorkoutDataProvider::saveWorkout(VTHealthStore& store, const VTWorkout& workout) {
    return store.addWorkout(workout);
}
