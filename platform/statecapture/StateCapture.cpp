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
    StateCapture::Handler handler;
    int token = -1;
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

void capture() {
    std::shared_ptr<dispatch::Queue> queue;
    StateCapture::Handler handler;
    {
        std::lock_guard lock(registration().mutex);
        queue = registration().queue;
        handler = registration().handler;
    }
    if (!queue || !handler)
        return;
    queue->async([handler] {
        if (auto record = handler())
            write(*record);
    });
}

} // namespace

bool StateCapture::addStateHandler(std::shared_ptr<dispatch::Queue> queue, Handler handler) {
    auto& r = registration();
    std::lock_guard lock(r.mutex);
    r.queue = std::move(queue);
    r.handler = std::move(handler);
    if (r.token >= 0)
        return true;
    return notify_register_dispatch(kStateCaptureRequestNotification, &r.token, dispatch::globalQueue(),
                                    [](int) { capture(); }) == NOTIFY_STATUS_OK;
}

void StateCapture::captureNow() { capture(); }

std::string StateCapture::recordPath() {
    return DevicePath(kStateCaptureDirectory) + "/" + log::processName() + "-" + std::to_string(getpid()) + ".state";
}

} // namespace platform::statecapture
