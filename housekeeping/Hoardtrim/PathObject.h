#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace hoardtrim {

// A path of at most 1023 bytes: a base path, optionally joined with one component.
class PathObject {
public:
    static constexpr size_t kMaxPathBytes = 1024; // refused from this length on

    // None when the result would be too long (logged).
    static std::shared_ptr<PathObject> pathObjectWithPath(const char* path, const char* component);

    const std::string& path() const { return path_; }
    int32_t len() const { return int32_t(path_.size()); }
    const std::string& description() const { return path_; }

private:
    explicit PathObject(std::string path) : path_(std::move(path)) {}

    std::string path_;
};

} // namespace hoardtrim
