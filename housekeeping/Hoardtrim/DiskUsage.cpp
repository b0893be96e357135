#include "housekeeping/Hoardtrim/DiskUsage.h"

#include "housekeeping/Hoardtrim/HTPurgeLog.h"
#include "housekeeping/Hoardtrim/MachineTime.h"
#include "housekeeping/Hoardtrim/PathObject.h"
#include "platform/fs/BulkAttributes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_set>

namespace hoardtrim {

namespace fs = platform::fs;

namespace {

constexpr size_t kBulkBufferBytes = 32768;

struct WorkItem {
    std::shared_ptr<PathObject> path;
    std::string relative; // below the walked item; empty for the item itself
};

// Opens a directory below top, refusing every link and mount point on the way.
int openBeneath(int top, const std::string& relative) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    return int(syscall(SYS_openat2, top, relative.c_str(), &how, sizeof how));
}

class DiskUsageWalk {
public:
    DiskUsageWalk(int top, const std::vector<std::string>* exclusions,
                  platform::Dictionary* perFile)
        : top_(top), exclusions_(exclusions), perFile_(perFile) {}

    DiskUsageTotals run(std::shared_ptr<PathObject> start);

private:
    void visit(const WorkItem& item);
    void readDirectory(int fd, const WorkItem& item);
    void count(const fs::BulkAttributeEntry& entry, const WorkItem& item);
    void queueChild(const fs::BulkAttributeEntry& entry, const WorkItem& item, uint64_t index);
    bool excluded(const std::string& path) const {
        return exclusions_ &&
               std::find(exclusions_->begin(), exclusions_->end(), path) != exclusions_->end();
    }

    int top_;
    const std::vector<std::string>* exclusions_;
    platform::Dictionary* perFile_;
    std::unordered_set<uint64_t> seen_;
    std::deque<WorkItem> work_;
    std::vector<fs::BulkAttributeEntry> entries_;
    DiskUsageTotals totals_;
};

DiskUsageTotals DiskUsageWalk::run(std::shared_ptr<PathObject> start) {
    const uint64_t began = machineTime();
    work_.push_back({start, {}});
    while (!work_.empty()) {
        WorkItem item = std::move(work_.front());
        work_.pop_front();
        visit(item);
    }
    purgeLog().debug("result for %@: %llu bytes, %llu files (time = %lf ms)", start->path(),
                     totals_.bytes, totals_.files, elapsedNs(began, machineTime()) / 1e6);
    return totals_;
}

void DiskUsageWalk::visit(const WorkItem& item) {
    // The walked item itself may be a file or a link: it is looked at, not opened for reading.
    int fd = item.relative.empty() ? dup(top_) : openBeneath(top_, item.relative);
    if (fd < 0) {
        purgeLog().error("Failed to open directory %@ : %s", item.path->path(), strerror(errno));
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        purgeLog().error("fstat failed for %@ : %s", item.path->path(), strerror(errno));
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        totals_.bytes += uint64_t(st.st_blocks) * 512;
        totals_.files += 1;
    } else if (S_ISDIR(st.st_mode)) {
        readDirectory(fd, item);
        return; // the reader closed it
    } else {
        purgeLog().notice("%@ is not a file, link or directory, skipping.", item.path->path());
    }
    close(fd);
}

void DiskUsageWalk::readDirectory(int fd, const WorkItem& item) {
    int listed = fd;
    if (item.relative.empty()) {
        // The walked item may be held by an O_PATH descriptor, which cannot be listed.
        listed = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
    }
    if (listed < 0) {
        purgeLog().error("Failed to open directory %@ : %s", item.path->path(), strerror(errno));
        return;
    }
    fs::BulkAttributeReader reader(listed);
    uint64_t index = 0;
    for (;;) {
        int n = reader.read(entries_, kBulkBufferBytes);
        if (n == 0)
            return;
        if (n < 0) {
            purgeLog().error("getattrlistbulk on entry %llu in %@ returned error %s", index,
                             item.path->path(), strerror(errno));
            return;
        }
        for (const auto& entry : entries_) {
            if ((entry.returned & fs::kBulkAttrError) && entry.error != 0)
                purgeLog().error("Got error %s while processing entry %llu in %@",
                                 strerror(entry.error), index, item.path->path());
            else if (entry.type == fs::BulkObjectType::Directory)
                queueChild(entry, item, index);
            else
                count(entry, item);
            ++index;
        }
    }
}

void DiskUsageWalk::count(const fs::BulkAttributeEntry& entry, const WorkItem& item) {
    const uint32_t links = (entry.returned & fs::kBulkAttrLinkCount) ? entry.linkCount : 0;
    const uint64_t size = (entry.returned & fs::kBulkAttrAllocSize) ? entry.allocatedSize : 0;
    if (links == 1) {
        totals_.bytes += size;
        totals_.files += 1;
        if (perFile_)
            (*perFile_)[entry.name] = int64_t(size);
        return;
    }
    if (!seen_.insert(entry.fileID).second) {
        purgeLog().debug("Skipping hardlinked file at %@/%s", item.path->path(), entry.name);
        return;
    }
    totals_.bytes += size;
    totals_.files += 1;
}

void DiskUsageWalk::queueChild(const fs::BulkAttributeEntry& entry, const WorkItem& item,
                               uint64_t index) {
    if ((entry.returned & fs::kBulkAttrEntryCount) && entry.entryCount == 0)
        return;
    if (!(entry.returned & fs::kBulkAttrName) || entry.name.empty()) {
        purgeLog().error("Failed to get name for directory item %llu in %@; not counting its "
                         "children",
                         index, item.path->path());
        return;
    }
    auto child = PathObject::pathObjectWithPath(item.path->path().c_str(), entry.name.c_str());
    if (!child) {
        purgeLog().error("Failed to create path to child directory by appending \"%s\" to %@",
                         entry.name, item.path->path());
        return;
    }
    if (excluded(child->path()))
        return;
    std::string relative = item.relative.empty() ? entry.name : item.relative + "/" + entry.name;
    work_.push_back({std::move(child), std::move(relative)});
}

} // namespace

DiskUsageTotals diskUsageOfOpenItem(int fd, const std::string& path,
                                    const std::vector<std::string>* exclusions,
                                    platform::Dictionary* perFileSizes) {
    auto start = PathObject::pathObjectWithPath(path.c_str(), nullptr);
    if (!start) {
        purgeLog().error("unable to create PathObject from %@", path);
        return {};
    }
    return DiskUsageWalk(fd, exclusions, perFileSizes).run(std::move(start));
}

DiskUsageTotals diskUsageAtPathWithExclusions(const std::string* path,
                                              const std::vector<std::string>* exclusions,
                                              platform::Dictionary* perFileSizes) {
    if (!path) {
        purgeLog().error("path is nil");
        return {};
    }
    if (!PathObject::pathObjectWithPath(path->c_str(), nullptr)) {
        purgeLog().error("unable to create PathObject from %@", *path);
        return {};
    }
    int fd = open(path->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        purgeLog().error("Failed to open directory %@ : %s", *path, strerror(errno));
        return {};
    }
    DiskUsageTotals totals = diskUsageOfOpenItem(fd, *path, exclusions, perFileSizes);
    close(fd);
    return totals;
}

uint64_t diskUsageAtPath(const std::string& path) {
    return diskUsageAtPathWithExclusions(&path, nullptr, nullptr).bytes;
}

} // namespace hoardtrim
