#pragma once

#include <optional>
#include <string>

namespace songvaultd {

// The database paths a client may name: device paths beneath the media root ("/var/…" read as
// "/private/var/…", the root's own link), made of plain names, with no link on the way to
// the file, none in the file's place and none beside it where SQLite keeps its journals.
class SVDMediaLibraryPath {
public:
    explicit SVDMediaLibraryPath(std::string mediaRoot);

    // The host path of an admitted device path; none for any other. `fileExists`, when given,
    // says whether the file was there as it was checked, so a caller need not look again.
    std::optional<std::string> admit(const std::string& devicePath,
                                     bool* fileExists = nullptr) const;
    // Makes the folders above an admitted path's file, beneath the root and without following
    // a link; 0 or an error number.
    int makeFoldersFor(const std::string& devicePath) const;
    // Opens a regular file a client named, beneath the root and reached without following a
    // link; 0 and the caller's descriptor, or an error number (EPERM for a path outside).
    int openRegularFile(const std::string& devicePath, int& fd) const;
    // The host path of a device path beneath the root; empty for any other.
    std::string hostPath(const std::string& devicePath) const;
    // The path below the root of a device path beneath it, made of plain names; none else.
    std::optional<std::string> relativeBeneathRoot(const std::string& devicePath) const;
    // The root's device path, ending in "/".
    const std::string& mediaRoot() const { return mediaRoot_; }

private:
    std::string mediaRoot_; // ends in "/"
};

} // namespace songvaultd
