/*
 * Decides for one archive entry whether it may be written, and rewrites the entry in place so that
 * the disk writer gets a cleaned path. admit() normalises the name, refuses unwanted types, checks
 * a hard link's target, then strips set-id bits and extended attributes before setting the new
 * path. A link target is looked up in the real tree, so the file it names must be on disk before
 * admit() is called for the link.
 */
#include "platform/extractor/EntryPolicy.h"

#include "platform/log/Logger.h"

#include <archive.h>
#include <archive_entry.h>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::extractor {

// Extended attributes that mark an install daemon's bundle (a placeholder among them); only
// the daemon itself sets them.
static constexpr std::string_view kReservedAttributePrefix = "com.velbin.stowd.";
static constexpr std::string_view kUserNamespace = "user.";

// Matches with or without the "user." namespace, so "user.com.velbin.stowd.x" and
// "com.velbin.stowd.x" both count. The answer only picks the log message in strip(), which drops
// the other attributes as well.
static bool reservedAttribute(std::string_view name) {
    if (name.starts_with(kUserNamespace))
        name.remove_prefix(kUserNamespace.size());
    return name.starts_with(kReservedAttributePrefix);
}

static const platform::log::Logger& extractorLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.extractor", "entries");
    return *logger;
}

static std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

EntryPolicy::EntryPolicy(std::string root, int rootFd)
    : root_(std::move(root)), rootFd_(rootFd), prefix_(root_ + "/") {}

std::optional<std::string> EntryPolicy::cleanRelativePath(std::string_view name) {
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    std::string out;
    while (!name.empty()) {
        // "./a//b/" comes out as "a/b", since dots and empty parts are skipped. "a/../b" is
        // rejected rather than folded to "b": where a is a symbolic link, the two can name
        // different places.
        size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        if (!out.empty())
            out += '/';
        out += part;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// "." and "./" name the root, which the destination already is.
static bool namesRoot(std::string_view name) {
    // Only dots and slashes, with no two dots in a row: "./." passes, "/" and ".." do not.
    return !name.empty() && name.front() != '/' &&
           name.find_first_not_of("./") == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

std::optional<std::string> EntryPolicy::refusal(archive_entry* entry, std::string_view name) const {
    mode_t type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // Hard links skip the type test, as their target is checked on disk instead.
    if (!hardlink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
        return "entry " + quoted(name) + " is a device, FIFO or socket";
    if (hardlink)
        return admitHardLink(entry, hardlink);
    return std::nullopt;
}

// An app may carry them; it is installed without them.
void EntryPolicy::strip(archive_entry* entry, std::string_view name) {
    const mode_t mode = archive_entry_mode(entry);
    if (mode & (S_ISUID | S_ISGID)) {
        extractorLog().notice("Dropping the set-id bits of entry %{public}@", std::string(name));
        archive_entry_set_mode(entry, mode & ~mode_t(S_ISUID | S_ISGID));
    }
    // archive_entry_xattr_next() walks from a cursor kept in the entry, which the reset puts back
    // at the first attribute.
    archive_entry_xattr_reset(entry);
    const char* xname;
    const void* value;
    size_t size;
    bool any = false;
    while (archive_entry_xattr_next(entry, &xname, &value, &size) == ARCHIVE_OK) {
        any = true;
        const std::string attribute = xname ? xname : "";
        if (reservedAttribute(attribute))
            extractorLog().notice("Dropping the reserved attribute %{public}@ of entry %{public}@",
                                  attribute, std::string(name));
        else
            extractorLog().info("Dropping the extended attribute %{public}@ of entry %{public}@",
                                attribute, std::string(name));
    }
    // Cleared only after the walk, since xname and value point into the list being walked.
    if (any)
        archive_entry_xattr_clear(entry);
}

EntryPolicy::Verdict EntryPolicy::admit(archive_entry* entry, std::string& reason) const {
    const char* rawName = archive_entry_pathname(entry);
    std::string_view name = rawName ? rawName : "";
    auto clean = cleanRelativePath(name);
    if (!clean) {
        // A hard link or a non-directory with such a name is refused, not skipped.
        if (namesRoot(name) && !archive_entry_hardlink(entry) &&
            archive_entry_filetype(entry) == AE_IFDIR)
            return Verdict::Skip;
        reason = "entry " + quoted(name) + " would land outside the destination";
        return Verdict::Refuse;
    }
    if (auto why = refusal(entry, name)) {
        reason = std::move(*why);
        return Verdict::Refuse;
    }
    strip(entry, name);
    // The length is measured on the absolute path even when prefix_ is empty, so both ways of
    // naming paths give the same verdict.
    std::string path = root_ + "/" + *clean;
    // Longer paths make the disk writer change the process's working directory on the way.
    if (path.size() >= PATH_MAX) {
        reason = "entry " + quoted(name.substr(0, 64)) + "... has too long a name";
        return Verdict::Refuse;
    }
    archive_entry_copy_pathname(entry, (prefix_ + *clean).c_str());
    return Verdict::Write;
}

std::optional<std::string> EntryPolicy::admitHardLink(archive_entry* entry,
                                                      const std::string& target) const {
    auto clean = cleanRelativePath(target);
    if (!clean)
        return "hard link to " + quoted(target) + " leaves the destination";
    // The target must be a file already extracted, reached without following any link.
    open_how how{};
    // O_PATH yields a descriptor that is good enough for fstat() without opening the file for
    // reading, so a FIFO cannot block here.
    how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = int(syscall(SYS_openat2, rootFd_, clean->c_str(), &how, sizeof how));
    if (fd < 0)
        return "hard link to " + quoted(target) + " names no file beneath the destination";
    struct stat st;
    // With O_PATH and O_NOFOLLOW a symbolic link as the last component can still be opened, as the
    // link itself; the S_ISREG test turns it away.
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular)
        return "hard link to " + quoted(target) + " names no regular file";
    // The target gets the same prefix as the entry's pathname, so that both resolve from the same
    // directory.
    archive_entry_copy_hardlink(entry, (prefix_ + *clean).c_str());
    return std::nullopt;
}

} // namespace platform::extractor
