/*
 * Maps device paths to host paths beneath one root and back. The root is held process-wide behind
 * a mutex: either setDeviceRoot stores it or the first deviceRoot call settles it from the
 * environment, and both mappings read it through deviceRoot.
 */
#include "platform/foundation/DevicePath.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// The mutex and the string are allocated once and not destroyed, so code running during static
// destruction can still use them.
std::mutex& rootMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::string& rootStorage() {
    static std::string* root = new std::string;
    return *root;
}

std::string absoluteRoot(const std::string& root) {
    std::error_code ec;
    auto p = std::filesystem::absolute(root, ec);
    std::string s = (ec ? std::filesystem::path(root) : p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

std::string deviceRoot() {
    std::lock_guard lock(rootMutex());
    auto& root = rootStorage();
    // An empty string means not settled yet. Once the root is stored, later changes to the
    // environment or working directory don't move it.
    if (root.empty()) {
        const char* env = std::getenv("VELBIN_ROOT");
        root = absoluteRoot(env && *env ? env : "./var/watch");
    }
    return root;
}

void setDeviceRoot(const std::string& root) {
    std::lock_guard lock(rootMutex());
    rootStorage() = absoluteRoot(root);
    ::setenv("VELBIN_ROOT", rootStorage().c_str(), 1);
}

std::string DevicePath(const std::string& devicePath) {
    // Resolve "." and ".." lexically against "/", so nothing climbs above the root.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= devicePath.size()) {
        size_t j = devicePath.find('/', i);
        if (j == std::string::npos)
            j = devicePath.size();
        std::string part = devicePath.substr(i, j - i);
        // "/a/../../b" leaves only b: the second ".." finds parts empty and is ignored.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string out = deviceRoot();
    for (const auto& p : parts)
        out += "/" + p;
    return out;
}

std::string devicePathOf(const std::string& hostPath) {
    std::string root = deviceRoot();
    std::string path = std::filesystem::path(hostPath).lexically_normal().string();
    if (path == root)
        return "/";
    // The slash test keeps a sibling out: with root /r/watch, /r/watch2/x shares the prefix but is
    // outside.
    if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/')
        return path.substr(root.size());
    return {};
}

} // namespace platform
