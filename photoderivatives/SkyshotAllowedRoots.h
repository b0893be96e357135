#pragma once

#include "platform/fs/BeneathDirectory.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stillforge {

// A file a request names, reached beneath one of the allowed roots without following a link:
// its folder held open, its name in that folder, and which root it lies under.
struct SkyshotFile {
    platform::fs::BeneathDirectory folder;
    std::string leaf;
    size_t root = 0;
    std::string extension; // of the URL's last component, as given

    // A path the codecs can open that names the held folder's entry, whatever is renamed
    // above it meanwhile.
    std::string heldPath() const;
    // The entry opened read-write, made when absent and emptied, never through a link: a
    // descriptor of a regular file, or -1.
    int openForWriting() const;
};

// An input opened for reading: a regular file.
struct SkyshotInput {
    SkyshotFile file;
    int fd = -1;
    ~SkyshotInput();
    std::string heldPath() const { return "/proc/self/fd/" + std::to_string(fd); }
};

// The trees requests may read and write: device paths ending in "/" (by default only the
// media folder), from the service's preference SkyshotAllowedRoots when it lists any.
class SkyshotAllowedRoots {
public:
    static constexpr const char* kPreferencesDomain = "com.velbin.stillforge";
    static constexpr const char* kAllowedRootsKey = "SkyshotAllowedRoots";
    static constexpr const char* kDefaultRoot = "/private/var/mobile/Media/";

    static SkyshotAllowedRoots fromPreferences();
    explicit SkyshotAllowedRoots(std::vector<std::string> roots) : roots_(std::move(roots)) {}

    // Null for anything but an absolute file URL beneath a root, reached without a link and
    // naming a regular file.
    std::unique_ptr<SkyshotInput> openInput(const std::string& url) const;
    // Null unless the URL's folder lies beneath a root without a link and the name, when
    // taken, is a regular file.
    std::optional<SkyshotFile> openDestination(const std::string& url) const;

    // The device path of an absolute file URL, or "" for anything else.
    static std::string devicePathOfURL(const std::string& url);

private:
    std::optional<SkyshotFile> locate(const std::string& url) const;

    std::vector<std::string> roots_;
};

} // namespace stillforge
