#pragma once

#include <string>

namespace testsupport {

// A fresh directory under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "velbin");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace testsupport
