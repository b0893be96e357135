#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace crated {

// Which files, once seen at their paths, are still there, without walking each path again.
// Every directory on a seen path is watched for the loss of the next name on it (deleted,
// moved away) and for changes to itself. Any such change, a lost event or a watch that could
// not be kept forgets everything seen, and each path is walked once more on its next question.
// A path with a link on it, through a directory this daemon may not read, or past the system's
// limit of watches, is walked every time.
class QRVPresenceWatch {
public:
    QRVPresenceWatch();
    ~QRVPresenceWatch();
    QRVPresenceWatch(const QRVPresenceWatch&) = delete;
    QRVPresenceWatch& operator=(const QRVPresenceWatch&) = delete;

    // Whether the file at path (absolute) is there: true without asking when it was seen
    // there and nothing on its path has changed since; otherwise exists() decides, and a
    // true answer is remembered.
    bool isPresent(const std::string& path, const std::function<bool()>& exists);

private:
    // With lock_ held: reads the changes that came, and forgets everything at the first that
    // counts.
    void drain();
    void forgetEverything();
    // Watches every directory of path, from "/" down; false when one cannot be watched.
    bool watchDirectoriesOf(const std::string& path);
    // One directory, for the loss of child; -1 when it cannot be watched.
    int watchDirectory(const std::string& directory, std::string_view child);
    bool relevant(int watch, uint32_t mask, std::string_view name) const;

    std::mutex lock_;
    int fd_ = -1;
    // Counts the times everything was forgotten: an answer found outside lock_ is only
    // remembered if none came between.
    uint64_t generation_ = 0;
    bool full_ = false; // the system refused a watch: no new path is watched until forgotten
    std::unordered_map<std::string, int> watchedDirectories_; // -1: cannot be watched
    std::unordered_map<int, std::unordered_set<std::string>> namesWatched_;
    std::unordered_set<std::string> present_;
};

} // namespace crated
