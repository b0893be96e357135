#include "platform/notify/PostWaiter.h"

#include "platform/notify/Notify.h"

namespace platform::notify {

PostWaiter::PostWaiter(const std::string& name) : inbox_(std::make_shared<Inbox>()) {
    // The handler holds the inbox: a delivery may still run for a moment after the cancel.
    auto handler = [inbox = inbox_](const std::string&, const Dictionary& info) {
        {
            std::lock_guard lock(inbox->condition.mutex());
            inbox->posts.push_back(info);
        }
        inbox->condition.notifyAll();
    };
    // A serial queue of its own: on a concurrent one two posts could land in either order.
    status_ = registerWithUserInfo(name, dispatch::Queue::serial("com.velbin.notify.postwaiter"), handler,
                                   &token_);
}

PostWaiter::~PostWaiter() {
    if (status_ == NOTIFY_STATUS_OK)
        notify_cancel(token_);
}

bool PostWaiter::wait(Clock::Duration timeout, Dictionary* userInfo) {
    std::unique_lock lock(inbox_->condition.mutex());
    bool got = inbox_->condition.waitUntil(lock, Clock::deadline(timeout),
                                           [this] { return !inbox_->posts.empty(); });
    if (!got)
        return false;
    if (userInfo)
        *userInfo = std::move(inbox_->posts.front());
    inbox_->posts.pop_front();
    return true;
}

} // namespace platform::notify
