/*
 * Describes plug-in bundles on disk and decides whether each may be used. A representation is
 * built from an open parent folder and a name, then evaluated in steps: folder, Info.plist, its
 * two entries and, if asked, the library's signature. The first step that fails leaves a reason
 * and stops. Opening the library later repeats the folder, file and signature checks, as the disk
 * may have changed, and returns the very descriptor that was verified.
 */
#include "platform/migration/KQPluginFileSystemRep.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/DevicePath.h"
#include "platform/migration/KQBoundedFile.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::migration {

using Owner = KQBoundedFile::Owner;

// 256 KiB, that is 262144 bytes.
static constexpr size_t kMaxInfoPlistBytes = 256u << 10;

// Keeps the library directly inside the bundle folder: a name such as "sub/lib" or ".." is
// refused.
static bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

static std::vector<std::string> directoryNames(int fd) {
    std::vector<std::string> names;
    // closedir also closes the descriptor it was given, so a duplicate goes in and the caller's fd
    // stays open for use with each name.
    int listing = ::dup(fd);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir promises no order; sorting gives allReps the same sequence for the same names.
    std::sort(names.begin(), names.end());
    return names;
}

// Entries that fail evaluation are returned too, each with its reason; the list is empty when the
// directory cannot be opened.
std::vector<std::shared_ptr<KQPluginFileSystemRep>> KQPluginFileSystemRep::allReps() {
    std::vector<std::shared_ptr<KQPluginFileSystemRep>> reps;
    std::string directory = platform::DevicePath(kKQPluginDirectoryPath);
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return reps;
    for (std::string& name : directoryNames(fd.get()))
        reps.push_back(std::shared_ptr<KQPluginFileSystemRep>(
            new KQPluginFileSystemRep(fd.get(), directory, std::move(name))));
    return reps;
}

std::shared_ptr<KQPluginFileSystemRep> KQPluginFileSystemRep::repAtPath(const std::string& path) {
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    // A normalized path keeps its trailing slash and then has no file name: "/a/b/" becomes
    // "/a/b", giving directory "/a" and name "b".
    if (!p.has_filename())
        p = p.parent_path();
    std::string directory = p.parent_path();
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return std::shared_ptr<KQPluginFileSystemRep>(
        new KQPluginFileSystemRep(fd.get(), directory, p.filename()));
}

FileDescriptor KQPluginFileSystemRep::openVerifiedLibraryOfBundle(const std::string& path,
                                                                  std::string* why) {
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    if (!p.has_filename())
        p = p.parent_path();
    std::string directory = p.parent_path();
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The signature check is skipped here because openVerifiedLibrary does it on the next line;
    // otherwise it would run twice.
    KQPluginFileSystemRep rep(fd.get(), directory, p.filename(), false);
    return rep.openVerifiedLibrary(why);
}

KQPluginFileSystemRep::KQPluginFileSystemRep(int directoryFd, std::string directoryPath,
                                             std::string name, bool checkSignature)
    : name_(std::move(name)) {
    // Set before any check, so an invalid representation still knows its path.
    path_ = (std::filesystem::path(directoryPath) / name_).string();
    if (directoryFd < 0) {
        invalidReason_ = "no plug-in directory";
        return;
    }
    evaluate(directoryFd, checkSignature);
}

void KQPluginFileSystemRep::evaluate(int directoryFd, bool checkSignature) {
    FileDescriptor bundle(KQBoundedFile::openFolderAt(directoryFd, name_, Owner::RootOnly));
    if (!bundle.valid()) {
        invalidReason_ = "not a folder of root's that only root can write";
        return;
    }
    auto info = KQBoundedFile::readPropertyListAt(bundle.get(), kKQPluginInfoPlistName,
                                                  Owner::RootOnly, kMaxInfoPlistBytes);
    if (!info || !info->isDictionary()) {
        invalidReason_ = "no readable Info.plist of root's";
        return;
    }
    const platform::Dictionary& dict = info->asDictionary();
    auto identifier = dict.find(kKQPluginIdentifierKey);
    auto library = dict.find(kKQPluginLibraryKey);
    if (identifier == dict.end() || !identifier->second.isString() ||
        identifier->second.asString().empty() || library == dict.end() ||
        !library->second.isString() || !isPlainFileName(library->second.asString())) {
        invalidReason_ = "Info.plist names no identifier or library";
        return;
    }
    // Must be set before the signature check, which opens the library by this name. It stays set
    // if that check fails, so a later openVerifiedLibrary tries again.
    libraryName_ = library->second.asString();
    std::string why;
    // Only the outcome matters here; the opened descriptor is not kept.
    if (checkSignature && !openVerifiedLibraryIn(bundle.get(), &why).valid()) {
        invalidReason_ = why;
        return;
    }
    // The identifier and the valid flag come last, after each requested check has passed.
    bundleIdentifier_ = identifier->second.asString();
    valid_ = true;
}

FileDescriptor KQPluginFileSystemRep::openVerifiedLibraryIn(int bundleFd, std::string* why) const {
    struct stat st;
    FileDescriptor fd(KQBoundedFile::openFileAt(bundleFd, libraryName_, Owner::RootOnly, &st));
    if (!fd.valid()) {
        *why = "the library is not a file of root's that only root can write";
        return {};
    }
    auto key = platform::codesign::platformPublicKey();
    if (!key) {
        *why = "no platform key: " + key.error().description();
        return {};
    }
    // The signature is checked through the descriptor that is returned, so replacing the file at
    // that path afterwards does not change which file the caller holds.
    auto identity = platform::codesign::verifyExecutableFd(fd.get(), *key);
    if (!identity) {
        *why = "the library's signature does not verify: " + identity.error().description();
        return {};
    }
    // A signature that verifies is not enough: the library must also be marked as a platform
    // binary.
    if (!identity->platformBinary) {
        *why = "the library is not signed as part of the platform";
        return {};
    }
    ::lseek(fd.get(), 0, SEEK_SET);
    return fd;
}

// Passing null for why is allowed; the reason is then dropped.
FileDescriptor KQPluginFileSystemRep::openVerifiedLibrary(std::string* why) const {
    std::string ignored;
    if (!why)
        why = &ignored;
    // An empty name means evaluation stopped before the library entry was accepted, so its reason
    // is passed on.
    if (libraryName_.empty()) {
        *why = invalidReason_.empty() ? "not a plug-in bundle" : invalidReason_;
        return {};
    }
    std::filesystem::path p(path_);
    // No descriptor is kept from evaluation, so the bundle is opened again from its path and its
    // owner and mode are checked anew.
    FileDescriptor directory(::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor bundle(directory.valid()
                              ? KQBoundedFile::openFolderAt(directory.get(), name_, Owner::RootOnly)
                              : -1);
    if (!bundle.valid()) {
        *why = "the bundle folder is gone or no longer guarded";
        return {};
    }
    return openVerifiedLibraryIn(bundle.get(), why);
}

} // namespace platform::migration
