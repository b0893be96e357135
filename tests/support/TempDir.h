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
    // A directory made under this one whose path is about 200 bytes long, far past what a
    // socket address holds, as CI clones and temporary roots can be.
    std::string longPath(const std::string& name) const;

private:
    std::string path_;
};

} // namespace testsupport
