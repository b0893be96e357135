/*
 * Blocks a caller until a slot is free, then wraps its reply so that answering gives the slot
 * back. The mutex guards the count.
 */
#include "photoderivatives/SkyshotRequestSlots.h"

namespace stillforge {

SkyshotVideoReply SkyshotRequestSlots::take(SkyshotVideoReply reply) {
    {
        std::unique_lock lock(lock_);
        freed_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }
    // The shared pointer keeps this object alive until the reply runs; a second call would free a
    // slot never taken.
    auto self = shared_from_this();
    return [self, reply = std::move(reply)](std::optional<std::string> url,
                                            std::optional<platform::Error> error) {
        reply(std::move(url), std::move(error));
        self->giveBack();
    };
}

size_t SkyshotRequestSlots::freeSlots() const {
    std::lock_guard lock(lock_);
    return free_;
}

void SkyshotRequestSlots::giveBack() {
    {
        std::lock_guard lock(lock_);
        ++free_;
    }
    freed_.notify_one();
}

} // namespace stillforge
