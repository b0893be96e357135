/*
 * Counts the unfinished-frame bytes of readers against one overall limit and a share for each
 * user. A reader calls hold() with its new total: shrinking goes straight to setLocked, while
 * growing goes through growLocked, which picks older readers with makeRoomLocked and empties them
 * with giveUpLocked. The totals change under the budget's mutex, and the victims' callbacks run
 * after it is released. A Share keeps a plain pointer to its budget, so the budget must outlive
 * it.
 */
#include "platform/tube/PartialFrameBudget.h"

#include <algorithm>
#include <utility>

namespace platform::tube {

PartialFrameBudget& PartialFrameBudget::shared() {
    static auto* budget = new PartialFrameBudget(kMaxPartialFrameBytes, kMaxUserShareBytes);
    return *budget;
}

PartialFrameBudget::PartialFrameBudget(size_t limit, size_t userShare)
    : limit_(limit), userShare_(userShare == 0 ? limit : std::min(userShare, limit)) {}

size_t PartialFrameBudget::held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

size_t PartialFrameBudget::heldBy(uid_t user) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = users_.find(user);
    return it == users_.end() ? 0 : it->second;
}

// The totals, the user map and the holder list change only here, so they stay in step. A reader
// going from 0 to some bytes gets a new number and counts as the youngest; one that merely grows
// keeps its age.
void PartialFrameBudget::setLocked(Holder& holder, size_t bytes) {
    if (holder.held == 0 && bytes > 0) {
        holder.began = nextBegan_++;
        holders_.push_back(&holder);
    }
    held_ = held_ - holder.held + bytes;
    size_t& user = users_[holder.user];
    user = user - holder.held + bytes;
    if (user == 0)
        users_.erase(holder.user);
    if (holder.held > 0 && bytes == 0)
        holders_.erase(std::find(holders_.begin(), holders_.end(), &holder));
    // Written last, because the sums and checks above still need the old amount: with 100 held in
    // all, going from 4 to 10 gives 100 - 4 + 10 = 106.
    holder.held = bytes;
}

void PartialFrameBudget::giveUpLocked(Holder& victim, std::vector<std::function<void()>>& givenUp) {
    setLocked(victim, 0);
    // Stays set on the holder, so hold() refuses later growth although the reader now holds 0.
    victim.givenUp = true;
    if (victim.onGivenUp)
        givenUp.push_back(std::move(victim.onGivenUp));
    victim.onGivenUp = nullptr;
}

// Adds to `victims` the readers that began holding before `holder` (of its own user only
// when its user's share is what is short), oldest first, until they free `needed`; false when
// they cannot.
bool PartialFrameBudget::makeRoomLocked(Holder& holder, size_t needed, bool sameUserOnly,
                                        std::vector<Holder*>& victims) const {
    // A reader that holds nothing has no current place in the order, so it takes the next number
    // and all present holders count as older.
    const uint64_t own = holder.held == 0 ? nextBegan_ : holder.began;
    std::vector<Holder*> older;
    for (Holder* other : holders_) {
        // growLocked has already subtracted the bytes of victims picked for the user's share;
        // picking one again would count them twice.
        const bool chosen = std::find(victims.begin(), victims.end(), other) != victims.end();
        if (other->began < own && !chosen && (!sameUserOnly || other->user == holder.user))
            older.push_back(other);
    }
    std::sort(older.begin(), older.end(),
              [](const Holder* a, const Holder* b) { return a->began < b->began; });
    size_t freed = 0;
    for (size_t i = 0; i < older.size() && freed < needed; ++i) {
        victims.push_back(older[i]);
        freed += older[i]->held;
    }
    return freed >= needed;
}

bool PartialFrameBudget::growLocked(Holder& holder, size_t bytes,
                                    std::vector<std::function<void()>>& givenUp) {
    const size_t growth = bytes - holder.held;
    auto it = users_.find(holder.user);
    const size_t user = it == users_.end() ? 0 : it->second;
    std::vector<Holder*> victims;
    // With a share of 32, a user at 30 and a reader going from 4 to 10, growth is 6, and 30 + 6 -
    // 32 = 4 must come from that user's older readers.
    if (user + growth > userShare_ &&
        !makeRoomLocked(holder, user + growth - userShare_, true, victims))
        return false;
    size_t freed = 0;
    for (Holder* v : victims)
        freed += v->held;
    const size_t after = held_ - freed + growth;
    if (after > limit_ && !makeRoomLocked(holder, after - limit_, false, victims))
        return false;
    // Nobody loses bytes until both bounds can be met, so a refusal above leaves the readers as
    // they were.
    for (Holder* v : victims)
        giveUpLocked(*v, givenUp);
    setLocked(holder, bytes);
    return true;
}

PartialFrameBudget::Share::Share(PartialFrameBudget& budget)
    : budget_(&budget), holder_(std::make_shared<Holder>()) {}

PartialFrameBudget::Share::~Share() {
    release();
}

// Under the lock, even when nothing is held: another reader may just have given this one up,
// and its writes to the holder must be seen before the holder goes.
void PartialFrameBudget::Share::release() {
    if (!holder_)
        return;
    {
        std::lock_guard<std::mutex> lock(budget_->mutex_);
        if (holder_->held > 0)
            budget_->setLocked(*holder_, 0);
        holder_->onGivenUp = nullptr;
    }
    holder_.reset();
}

PartialFrameBudget::Share::Share(Share&& other) noexcept
    : budget_(other.budget_), holder_(std::exchange(other.holder_, nullptr)) {}

PartialFrameBudget::Share& PartialFrameBudget::Share::operator=(Share&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        holder_ = std::exchange(other.holder_, nullptr);
    }
    return *this;
}

void PartialFrameBudget::Share::setUser(uid_t user) {
    std::lock_guard<std::mutex> lock(budget_->mutex_);
    // Held bytes are charged to the user's entry in users_; a change of user while holding would
    // later subtract them from the wrong entry.
    if (holder_ && holder_->held == 0)
        holder_->user = user;
}

void PartialFrameBudget::Share::setGivenUp(std::function<void()> givenUp) {
    std::lock_guard<std::mutex> lock(budget_->mutex_);
    if (holder_ && !holder_->givenUp)
        holder_->onGivenUp = std::move(givenUp);
}

size_t PartialFrameBudget::Share::held() const {
    return holder_ ? holder_->held.load() : 0;
}

// Nothing held and nothing to hold, as after most whole frames, needs no lock: only the
// owner makes it grow.
bool PartialFrameBudget::Share::hold(size_t bytes) {
    if (!holder_)
        holder_ = std::make_shared<Holder>();
    if (bytes == 0 && holder_->held == 0)
        return true;
    std::vector<std::function<void()>> givenUp;
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(budget_->mutex_);
        Holder& holder = *holder_;
        if (bytes <= holder.held)
            budget_->setLocked(holder, bytes);
        else if (holder.givenUp)
            ok = false;
        else
            ok = budget_->growLocked(holder, bytes, givenUp);
    }
    // A callback that ends in its reader's release() takes this same mutex, so running it under
    // the lock would deadlock.
    for (auto& g : givenUp)
        g();
    return ok;
}

} // namespace platform::tube
