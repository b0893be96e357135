#include "containers/storage/QRVPresenceWatch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace crated {

namespace {

// The loss of a name in the directory, and any change to the directory itself. A change of
// access counts: a walk that is not privileged could then fail.
constexpr uint32_t kWatchedChanges = IN_DELETE | IN_MOVED_FROM | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr uint32_t kChangesToTheWatch =
    IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF;

int openWatches() {
    return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

// A name the kernel resolves as it is written: not empty, "." or "..".
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != "..";
}

} // namespace

QRVPresenceWatch::QRVPresenceWatch() : fd_(openWatches()) {}

QRVPresenceWatch::~QRVPresenceWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool QRVPresenceWatch::isPresent(const std::string& path, const std::function<bool()>& exists) {
    uint64_t generation = 0;
    bool watched = false;
    {
        std::lock_guard guard(lock_);
        drain();
        if (present_.count(path))
            return true;
        generation = generation_;
        watched = fd_ >= 0 && watchDirectoriesOf(path);
    }
    // The walk runs unlocked; what changes meanwhile is read by the next question.
    const bool there = exists();
    if (there && watched) {
        std::lock_guard guard(lock_);
        if (generation == generation_)
            present_.insert(path);
    }
    return there;
}

void QRVPresenceWatch::drain() {
    if (fd_ < 0)
        return;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            forgetEverything();
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The kernel pads the name with NULs to its length.
            const std::string_view name(event->name,
                                        event->len ? ::strnlen(event->name, event->len) : 0);
            if (relevant(event->wd, event->mask, name)) {
                forgetEverything();
                return;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

bool QRVPresenceWatch::relevant(int watch, uint32_t mask, std::string_view name) const {
    if ((mask & kChangesToTheWatch) || name.empty())
        return true;
    const auto names = namesWatched_.find(watch);
    return names != namesWatched_.end() && names->second.count(std::string(name));
}

void QRVPresenceWatch::forgetEverything() {
    // A new instance drops every watch and every change still queued on the old one.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = openWatches();
    ++generation_;
    full_ = false;
    watchedDirectories_.clear();
    namesWatched_.clear();
    present_.clear();
}

bool QRVPresenceWatch::watchDirectoriesOf(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return false;
    // From "/" down, so that a directory swapped after its parent was watched is a change.
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view child(path.data() + start, end - start);
        if (!plainName(child))
            return false;
        const std::string directory = start == 1 ? "/" : path.substr(0, start - 1);
        if (watchDirectory(directory, child) < 0)
            return false;
        start = end + 1;
    }
    return true;
}

int QRVPresenceWatch::watchDirectory(const std::string& directory, std::string_view child) {
    auto known = watchedDirectories_.find(directory);
    int watch = known != watchedDirectories_.end() ? known->second : -1;
    if (known == watchedDirectories_.end()) {
        if (full_)
            return -1;
        watch = ::inotify_add_watch(fd_, directory.c_str(), kWatchedChanges);
        if (watch < 0) {
            // A link, a file or a directory this daemon may not read: walked every time. One
            // that is missing may be made, and is tried again.
            if (errno == ENOSPC)
                full_ = true;
            else if (errno != ENOENT)
                watchedDirectories_.emplace(directory, -1);
            return -1;
        }
        watchedDirectories_.emplace(directory, watch);
    }
    if (watch >= 0)
        namesWatched_[watch].emplace(child);
    return watch;
}

} // namespace crated
