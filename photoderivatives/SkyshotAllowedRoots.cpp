/*
 * Turns a file URL into an open folder descriptor plus a leaf name, provided it lies beneath a
 * configured root. The URL is reduced to a path, matched against the roots as text, checked
 * component by component, and then walked from the root's own descriptor. Input and destination
 * opening both start from that lookup and add their own file type checks. Later opens go through
 * the held folder, so the path is not resolved again from the top.
 */
#include "photoderivatives/SkyshotAllowedRoots.h"

#include "platform/foundation/DevicePath.h"
#include "platform/prefs/Preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stillforge {

namespace {

constexpr std::string_view kFileScheme = "file://";

// Every component a plain name: no "", "." or "..".
bool plainComponents(std::string_view relative) {
    size_t start = 0;
    // The bound includes size() so that a trailing slash yields an empty last part: "a/" gives
    // "a", then "", and is refused.
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string extensionOf(const std::string& leaf) {
    // "a.tar.gz" gives "gz"; ".hidden" and "name" give "".
    size_t dot = leaf.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(dot + 1);
}

} // namespace

std::string SkyshotFile::heldPath() const {
    // The descriptor number means something only in this process and while the folder stays open.
    return "/proc/self/fd/" + std::to_string(folder.fd()) + "/" + leaf;
}

int SkyshotFile::openForWriting() const {
    int fd = ::openat(folder.fd(), leaf.c_str(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // Emptied only once it is known to be a regular file.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SkyshotInput::~SkyshotInput() {
    if (fd >= 0)
        ::close(fd);
}

SkyshotAllowedRoots SkyshotAllowedRoots::fromPreferences() {
    std::vector<std::string> roots;
    platform::Value listed = platform::prefs::copyAppValue(kAllowedRootsKey, kPreferencesDomain);
    // An entry must begin and end with "/" and be longer than "/" itself; others are skipped.
    // "/a/" is kept, "/a" is not.
    if (listed.isArray())
        for (const auto& root : listed.asArray())
            if (root.isString() && root.asString().size() > 1 && root.asString().front() == '/' &&
                root.asString().back() == '/')
                roots.push_back(root.asString());
    if (roots.empty())
        roots.push_back(kDefaultRoot);
    return SkyshotAllowedRoots(std::move(roots));
}

std::string SkyshotAllowedRoots::devicePathOfURL(const std::string& url) {
    if (url.compare(0, kFileScheme.size(), kFileScheme) != 0)
        return {};
    std::string path = url.substr(kFileScheme.size());
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
        path.find_first_of("?#%") != std::string::npos)
        return {};
    return path;
}

std::optional<SkyshotFile> SkyshotAllowedRoots::locate(const std::string& url) const {
    const std::string path = devicePathOfURL(url);
    for (size_t i = 0; i < roots_.size(); ++i) {
        const std::string& root = roots_[i];
        // The root's closing slash keeps "/a/bc" from matching "/a/b/", and the size test excludes
        // the root itself. The first root that matches decides; later ones are not tried.
        if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0)
            continue;
        const std::string relative = path.substr(root.size());
        if (!plainComponents(relative))
            return std::nullopt;
        platform::fs::BeneathDirectory top;
        if (top.open(platform::DevicePath(root.substr(0, root.size() - 1))) != 0)
            return std::nullopt;
        SkyshotFile file;
        // "DCIM/a.mov" splits into folder "DCIM" and leaf "a.mov"; a bare "a.mov" uses the root's
        // own descriptor.
        size_t slash = relative.rfind('/');
        file.leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
        const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
        if (folder.empty())
            file.folder = std::move(top);
        else if (top.openFolder(folder, file.folder) != 0)
            return std::nullopt;
        file.root = i;
        file.extension = extensionOf(file.leaf);
        return file;
    }
    return std::nullopt;
}

std::unique_ptr<SkyshotInput> SkyshotAllowedRoots::openInput(const std::string& url) const {
    auto file = locate(url);
    if (!file)
        return nullptr;
    // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the type check
    // could refuse it.
    int fd = ::openat(file->folder.fd(), file->leaf.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto input = std::make_unique<SkyshotInput>();
    // Handed over before the type check, so the early return closes it through the destructor.
    input->fd = fd;
    input->file = std::move(*file);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    return input;
}

std::optional<SkyshotFile> SkyshotAllowedRoots::openDestination(const std::string& url) const {
    auto file = locate(url);
    if (!file)
        return std::nullopt;
    struct stat st {};
    // A failed fstatat lets the name through, since a destination need not exist yet.
    if (::fstatat(file->folder.fd(), file->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode))
        return std::nullopt;
    return file;
}

} // namespace stillforge
