#include "platform/usernotification/BQUserNotification.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/usernotification/PromptRecord.h"

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace un = platform::usernotification;

struct BQUserNotification {
    uint64_t number = 0;
};

BQUserNotificationRef BQUserNotificationCreate(double timeout, uint32_t flags,
                                               const platform::Dictionary& dictionary,
                                               int32_t* error) {
    int32_t failure = 0;
    if (int armed = platform::simkernel::takeFault(kBQUserNotificationCreateFault))
        failure = armed;
    else if (timeout != 0)
        failure = EINVAL;
    uint64_t number = failure ? 0 : un::recordPrompt(flags, dictionary);
    if (!failure && number == 0)
        failure = EIO;
    if (error)
        *error = failure;
    if (failure)
        return nullptr;
    auto notification = std::make_shared<BQUserNotification>();
    notification->number = number;
    return notification;
}

// Blocks until something in the record's directory changes. The poll bound only guards
// against an event missed while the watch was being set up.
static void awaitChange(int inotifyFd) {
    pollfd p{inotifyFd, POLLIN, 0};
    if (::poll(&p, 1, 500) <= 0)
        return;
    char events[4096];
    while (::read(inotifyFd, events, sizeof events) > 0) {
    }
}

int32_t BQUserNotificationReceiveResponse(const BQUserNotificationRef& notification,
                                          double timeout, uint32_t* responseFlags) {
    if (!notification || timeout != 0)
        return EINVAL;
    platform::FileDescriptor watch;
    if (int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); fd >= 0)
        watch = platform::FileDescriptor(fd);
    std::string directory = un::promptDirectory();
    if (watch.valid())
        ::inotify_add_watch(watch.get(), directory.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF);
    for (;;) {
        auto response = un::responseOf(notification->number);
        if (!response)
            return ENOENT;
        if (*response) {
            if (responseFlags)
                *responseFlags = **response;
            return 0;
        }
        if (watch.valid())
            awaitChange(watch.get());
        else
            ::usleep(100000);
    }
}
