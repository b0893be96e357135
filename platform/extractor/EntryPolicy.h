#pragma once

#include <optional>
#include <string>
#include <string_view>

struct archive_entry;

namespace platform::extractor {

// What an archive may put in the destination: directories, regular files, symbolic links and
// hard links to files already extracted, all beneath it by plain relative names. Set-id bits
// and extended attributes (the install daemon's own among them) are dropped, logged, and the
// entry goes in without them. Devices, FIFOs and sockets never get in.
class EntryPolicy {
public:
    // `root`: the destination with every symbolic link resolved; `rootFd` a descriptor of it.
    EntryPolicy(std::string root, int rootFd);

    enum class Verdict { Write, Skip, Refuse };
    // Write: the entry's paths now point beneath the root. Skip: the entry names the root
    // itself. Refuse: `reason` says why.
    Verdict admit(archive_entry* entry, std::string& reason) const;

    // From now on the paths admit() writes are relative to the root, for a writer whose working
    // directory is the root: the writer's checks of each path then walk only what is beneath
    // it. Absolute paths otherwise.
    void nameRelativeToRoot() { prefix_.clear(); }

    // The name without "./" and empty components; null for an absolute name, one with a ".."
    // component, or one that names the root itself.
    static std::optional<std::string> cleanRelativePath(std::string_view name);

private:
    std::optional<std::string> refusal(archive_entry* entry, std::string_view name) const;
    std::optional<std::string> admitHardLink(archive_entry* entry, const std::string& target) const;
    static void strip(archive_entry* entry, std::string_view name);

    std::string root_;
    int rootFd_;
    std::string prefix_; // what the written paths start with: the root and a slash, or nothing
};

} // namespace platform::extractor
