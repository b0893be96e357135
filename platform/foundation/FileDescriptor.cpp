/*
 * Closes the descriptor when the last copy drops its holder; a negative fd gets no holder, so
 * nothing is closed.
 */
#include "platform/foundation/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileDescriptor::FileDescriptor(int fd) {
    if (fd >= 0)
        holder_ = std::make_shared<Holder>(fd);
}

FileDescriptor::Holder::~Holder() { ::close(fd); }

int FileDescriptor::duplicate() const {
    return valid() ? ::fcntl(get(), F_DUPFD_CLOEXEC, 0) : -1;
}

} // namespace platform
