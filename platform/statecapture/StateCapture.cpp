#include "platform/statecapture/StateCapture.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/log/LogSink.h"
#include "platform/log/Logger.h"
#include "platform/notify/Notify.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace platform::statecapture {

namespace {

struct Registration {
    std::mutex mutex;
    std::shared_ptr<dispatch::Queue> queue;
    StateCapture::HintsHandler handler;
    int token = -1;
    uint64_t handle = 0;
};

Registration& registration() {
    static auto* r = new Registration;
    return *r;
}

log::Logger& logger() {
    static log::Logger l("com.velbin.statecapture", "capture");
    return l;
}

void makeDirectory() {
    std::error_code ignored;
    std::filesystem::create_directories(DevicePath(kStateCaptureDirectory), ignored);
}

void write(const StateRecord& record) {
    makeDirectory();
    const auto& bytes = record.bytes();
    auto status = writeFileAtomically(StateCapture::recordPath(),
                                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                      0600);
    if (!status)
        logger().error("could not write state record: %{public}@", status.error().description());
}

void capture(StateCaptureHints hints) {
    std::shared_ptr<dispatch::Queue> queue;
    StateCapture::HintsHandler handler;
    {
        std::lock_guard lock(registration().mutex);
        queue = registration().queue;
        handler = registration().handler;
    }
    if (!queue || !handler)
        return;
    queue->async([handler, hints] {
        if (auto record = handler(hints))
            write(*record);
    });
}

void requested(int token) {
    StateCaptureHints hints;
    notify_get_state(token, &hints.reason);
    capture(hints);
}

uint64_t install(std::shared_ptr<dispatch::Queue> queue, StateCapture::HintsHandler handler) {
    auto& r = registration();
    std::lock_guard lock(r.mutex);
    r.queue = std::move(queue);
    r.handler = std::move(handler);
    if (r.token < 0 && notify_register_dispatch(kStateCaptureRequestNotification, &r.token,
                                                dispatch::globalQueue(), requested) != NOTIFY_STATUS_OK)
        return 0;
    return ++r.handle;
}

} // namespace

bool StateCapture::addStateHandler(std::shared_ptr<dispatch::Queue> queue, Handler handler) {
    return install(std::move(queue), [handler = std::move(handler)](const StateCaptureHints&) {
               return handler();
           }) != 0;
}

uint64_t StateCapture::addStateHandler(std::shared_ptr<dispatch::Queue> queue,
                                       std::weak_ptr<const void> owner, HintsHandler handler) {
    return install(std::move(queue),
                   [owner = std::move(owner), handler = std::move(handler)](
                       const StateCaptureHints& hints) -> std::optional<StateRecord> {
                       auto held = owner.lock();
                       if (!held)
                           return std::nullopt;
                       return handler(hints);
                   });
}

void StateCapture::captureNow(StateCaptureHints hints) { capture(hints); }

bool StateCapture::requestCapture(StateCaptureReason reason) {
    return notify::setState(kStateCaptureRequestNotification, static_cast<uint64_t>(reason)) ==
               NOTIFY_STATUS_OK &&
           notify_post(kStateCaptureRequestNotification) == NOTIFY_STATUS_OK;
}

std::string StateCapture::recordPath() {
    return DevicePath(kStateCaptureDirectory) + "/" + log::processName() + "-" + std::to_string(getpid()) + ".state";
}

} // namespace platform::statecapture
