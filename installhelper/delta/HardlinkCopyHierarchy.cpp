/*
 * Walks a source tree with fts and rebuilds it below a destination root: directories are made,
 * files hard-linked or copied, symbolic links re-created. setUp opens the walk and fixes the root,
 * then run passes entries to handle. A manifest has one pending command at a time, compared with
 * the relative path of the entry at hand; a match leaves the entry out ('+', '-') or patches a
 * file ('^'), and the next command is read. Commands must therefore come in the order of the walk.
 * Directories get their final mode when fts returns them a second time, after their contents.
 */
#include "installhelper/delta/HardlinkCopyHierarchy.h"

#include "installhelper/delta/DeltaManifest.h"
#include "installhelper/delta/DestinationPath.h"
#include "installhelper/delta/PatchFile.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/fs/CopyFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

static constexpr const char* kFn = "hardlink_copy_hierarchy";
static constexpr mode_t kPermissionBits = 07777;

bool _copy_symlink(const char* source, const char* destination) {
    const char* fn = "_copy_symlink";
    ZELog(kZELogLevelDebug, fn, "Copying symlink %s to %s", source, destination);
    char target[kDeltaPathLimit];
    // readlink adds no terminator and cuts a long target silently, so a result that fills the
    // buffer is refused; the longest target accepted is 1023 bytes.
    ssize_t n = readlink(source, target, sizeof target);
    if (n < 0 || size_t(n) >= sizeof target) {
        ZELog(kZELogLevelError, fn, "Can't read symlink %s: %s", source,
              strerror(n < 0 ? errno : ENAMETOOLONG));
        return false;
    }
    target[n] = '\0';
    if (symlink(target, destination) != 0) {
        ZELog(kZELogLevelError, fn, "Can't create symlink %s: %s", destination, strerror(errno));
        return false;
    }
    return true;
}

// Fixes the order of siblings by byte value. Manifest commands are matched in one pass, so a
// manifest sorted differently would leave a command waiting for an entry that has already gone by.
static int compareNames(const FTSENT** a, const FTSENT** b) {
    return strcmp((*a)->fts_name, (*b)->fts_name);
}

namespace {

// The temporary output of one patch: closed on every way out, removed unless it replaced the
// patch.
class PatchOutput {
public:
    ~PatchOutput() {
        closeFile();
        if (!kept_ && created_)
            unlink(path_);
    }

    bool create(const char* destination) {
        // The name lies beside the destination, so the later rename stays within one directory.
        // The suffix takes 7 bytes, which limits destination to 1016.
        int n = snprintf(path_, sizeof path_, "%s.XXXXXX", destination);
        if (n < 0 || size_t(n) >= sizeof path_) {
            ZELog(kZELogLevelError, kFn, "failed to make newfile path: %s.XXXXXXX", destination);
            return false;
        }
        fd_ = mkstemp(path_);
        if (fd_ < 0) {
            ZELog(kZELogLevelError, kFn, "mktemp failed for %s : %s", path_, strerror(errno));
            return false;
        }
        created_ = true;
        return true;
    }

    bool closeFile() {
        if (fd_ < 0)
            return true;
        int result = close(fd_);
        // Cleared whatever close returned, so that the destructor cannot close a descriptor number
        // that has been reused.
        fd_ = -1;
        return result == 0;
    }

    // Call after the rename: the temporary name no longer exists, and the destructor must not
    // unlink whatever might take it.
    void keep() { kept_ = true; }
    int fd() const { return fd_; }
    const char* path() const { return path_; }

private:
    char path_[kDeltaPathLimit] = {};
    int fd_ = -1;
    bool created_ = false;
    bool kept_ = false;
};

class FtsWalk {
public:
    ~FtsWalk() {
        if (fts_)
            fts_close(fts_);
    }
    bool open(const char* root) {
        root_ = root;
        char* const paths[] = {root_.data(), nullptr};
        // The root is followed if it is a symbolic link (FTS_COMFOLLOW), while links below it are
        // reported as links (FTS_PHYSICAL). FTS_NOCHDIR leaves the working directory alone, so
        // relative source and destination paths keep their meaning during the walk. FTS_XDEV stays
        // on the device of the root.
        fts_ = fts_open(paths, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR | FTS_XDEV, compareNames);
        return fts_ != nullptr;
    }
    FTS* get() const { return fts_; }

private:
    std::string root_;
    FTS* fts_ = nullptr;
};

// One copy: the walk, the destination root, and the manifest with its pending command.
class HierarchyCopy {
public:
    HierarchyCopy(const char* source, const char* destination)
        : source_(source), destination_(destination) {}

    bool setUp(const char* manifestPath, const DeltaManifestExpectations& expected) {
        if (!walk_.open(source_)) {
            ZELog(kZELogLevelError, kFn, "fts_open of %s failed: %s", source_, strerror(errno));
            return false;
        }
        sourceLength_ = strlen(source_);
        return manifestPath ? setUpManifest(manifestPath, expected) : setUpPlainDestination();
    }

    bool run() {
        for (;;) {
            // fts_read returns null at the end and on failure alike; errno tells them apart, so a
            // value left by handling the last entry has to be cleared first.
            errno = 0;
            FTSENT* entry = fts_read(walk_.get());
            if (!entry)
                break;
            if (!handle(entry))
                return false;
        }
        if (errno != 0) {
            ZELog(kZELogLevelError, kFn, "FTS in %s returned an error %d for path '%s'", kFn, errno,
                  source_);
            return false;
        }
        if (manifest_ && command_.command != 'x') {
            ZELog(kZELogLevelError, kFn,
                  "Got done processing bundle but there were still commands remaining in "
                  "manifest.");
            return false;
        }
        return true;
    }

    // st_blocks counts units of 512 bytes: 8 blocks give 4096.
    uint64_t diskUsage() const { return blocks_ * 512; }

private:
    // Without a manifest the destination itself may be absent, and startDirectory then makes it
    // for the root entry; its parent has to exist. A symbolic link at the destination is refused.
    bool setUpPlainDestination() {
        char path[kDeltaPathLimit];
        if (strlen(destination_) >= sizeof path) {
            ZELog(kZELogLevelError, kFn, "Destination path was too long");
            return false;
        }
        strcpy(path, destination_);
        mode_t mode = 0;
        if (!realpath_parent_no_symlink(path, root_, &mode)) {
            ZELog(kZELogLevelError, kFn, "Failed to realpath parent of %s", path);
            return false;
        }
        if (mode != 0 && !S_ISDIR(mode)) {
            ZELog(kZELogLevelError, kFn, "Entity exists at %s but it's not a directory", root_);
            return false;
        }
        return true;
    }

    // With a manifest the whole destination is resolved, so it must exist, and a symbolic link to
    // it is followed. Storing the real path matters: make_and_check_dest_path refuses a root that
    // does not resolve to itself.
    bool setUpManifest(const char* manifestPath, const DeltaManifestExpectations& expected) {
        char resolved[PATH_MAX];
        if (!realpath(destination_, resolved)) {
            std::string reason = strerror(errno);
            ZELog(kZELogLevelError, kFn, "realpath of '%s' failed at element '%s': %s",
                  destination_, realpathFailedElement(destination_), reason);
            return false;
        }
        if (strlen(resolved) >= sizeof root_) {
            ZELog(kZELogLevelError, kFn, "Destination path was too long");
            return false;
        }
        strcpy(root_, resolved);
        manifest_ = open_delta_manifest(manifestPath, expected);
        if (!manifest_) {
            ZELog(kZELogLevelError, kFn, "Failed to open manifest %s", manifestPath);
            return false;
        }
        if (!read_next_manifest_command(manifest_->stream(), command_)) {
            ZELog(kZELogLevelError, kFn, "Failed to read first manifest command");
            return false;
        }
        pending_ = command_.command != 'x';
        return true;
    }

    // With a source of "/src", "/src/lib/a" becomes "lib/a" and the root entry becomes the empty
    // string. The result points into fts_path and is valid no longer than that entry.
    const char* relativePath(const FTSENT* entry) const {
        const char* relative = entry->fts_path;
        if (strncmp(relative, source_, sourceLength_) == 0)
            relative += sourceLength_;
        if (*relative == '/')
            ++relative;
        return relative;
    }

    bool handle(FTSENT* entry) {
        switch (entry->fts_info) {
        case FTS_D:
        case FTS_F:
        case FTS_DEFAULT:
        case FTS_SL:
        case FTS_SLNONE:
            return handleMatchable(entry);
        case FTS_DP:
            return finishDirectory(entry);
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS:
            ZELog(kZELogLevelError, kFn, "FTS in %s returned an error %d for path '%s'", kFn,
                  entry->fts_errno, entry->fts_path);
            return false;
        default:
            return true;
        }
    }

    bool handleMatchable(FTSENT* entry) {
        const char* relative = relativePath(entry);
        // Just the one pending command is compared, and an entry comes through here once. Two
        // commands for the same path would leave the second pending until run fails.
        bool matched = pending_ && strcmp(relative, command_.path) == 0;
        if (matched)
            ZELog(kZELogLevelDebug, kFn, "Command '%c' with path %s matched relpath %s",
                  command_.command, command_.path, relative);
        char command = matched ? command_.command : 0;
        bool ok = false;
        if (entry->fts_info == FTS_D)
            ok = startDirectory(entry, relative, command);
        else if (entry->fts_info == FTS_SL || entry->fts_info == FTS_SLNONE)
            ok = copySymlink(entry, relative, command);
        else
            ok = copyFile(entry, relative, command);
        return ok && (!matched || readNextCommand());
    }

    bool readNextCommand() {
        if (!read_next_manifest_command(manifest_->stream(), command_)) {
            ZELog(kZELogLevelError, kFn, "Failed to read next manifest command");
            return false;
        }
        if (command_.command == 'x') {
            ZELog(kZELogLevelDebug, kFn, "Hit EOF so terminating manifest processing");
            pending_ = false;
        }
        return true;
    }

    static bool leavesOut(char command) { return command == '+' || command == '-'; }

    // Directories are not counted. Files and links are, also those a command leaves out, unless a
    // skipped directory hides them from the walk.
    void count(const FTSENT* entry) { blocks_ += uint64_t(entry->fts_statp->st_blocks); }

    bool startDirectory(FTSENT* entry, const char* relative, char command) {
        if (leavesOut(command)) {
            ZELog(kZELogLevelDebug, kFn, "Skipping directory %s", entry->fts_path);
            // The walk does not enter the directory, so a command for a path inside it could never
            // match. fts still returns the directory as FTS_DP, which brings finishDirectory to a
            // place that may be empty.
            if (fts_set(walk_.get(), entry, FTS_SKIP) != 0) {
                ZELog(kZELogLevelError, kFn, "Failed to skip directory %s: %s", entry->fts_path,
                      strerror(errno));
                return false;
            }
            return true;
        }
        char path[kDeltaPathLimit];
        mode_t mode = 0;
        if (!make_and_check_dest_path(root_, relative, path, &mode, &parents_)) {
            ZELog(kZELogLevelError, kFn, "Failed to make dest path for directory %s",
                  entry->fts_path);
            return false;
        }
        // Writable while its contents arrive; its own mode comes after them.
        mode_t wanted = (entry->fts_statp->st_mode & kPermissionBits) | S_IWUSR;
        if (mode != 0 && !S_ISDIR(mode)) {
            ZELog(kZELogLevelError, kFn,
                  "Non-directory entity with mode 0%o exists at directory location in dest "
                  "path %s",
                  mode, path);
            return false;
        }
        if (mode != 0) {
            // A source mode of 0555 makes wanted 0755, so an existing directory with 0555 is
            // opened up here and finishDirectory restores 0555.
            if ((mode & kPermissionBits) != wanted && chmod(path, wanted) != 0) {
                ZELog(kZELogLevelError, kFn,
                      "Failed to make destination directory \"%s\" writable: %s", path,
                      strerror(errno));
                return false;
            }
            return true;
        }
        ZELog(kZELogLevelDebug, kFn, "Making directory %s", path);
        // The umask may clear bits of wanted: 0775 under umask 022 arrives as 0755.
        // finishDirectory compares the mode on disk and sets what is missing.
        if (mkdir(path, wanted) != 0) {
            ZELog(kZELogLevelError, kFn, "mkdir of '%s' failed: %s", path, strerror(errno));
            return false;
        }
        return true;
    }

    bool finishDirectory(FTSENT* entry) {
        char path[kDeltaPathLimit];
        mode_t mode = 0;
        mode_t final = entry->fts_statp->st_mode & kPermissionBits;
        // The path is checked afresh, as the contents were written since startDirectory ran. A
        // place that fails the check, is no directory or has the right mode already is passed
        // over, not treated as an error.
        if (!make_and_check_dest_path(root_, relativePath(entry), path, &mode, &parents_) ||
            !S_ISDIR(mode) || (mode & kPermissionBits) == final) {
            ZELog(kZELogLevelDebug, kFn,
                  "Skipping post-traversal directory fixup for entity type 0%o at path %s",
                  mode & S_IFMT, path);
            return true;
        }
        ZELog(kZELogLevelDebug, kFn, "Setting final perms of %s to 0%o", path, final);
        if (chmod(path, final) != 0) {
            ZELog(kZELogLevelError, kFn, "chmod of '%s' failed: %s", path, strerror(errno));
            return false;
        }
        return true;
    }

    bool copyFile(const FTSENT* entry, const char* relative, char command) {
        if (leavesOut(command)) {
            ZELog(kZELogLevelDebug, kFn, "Skipping link creation for %s", entry->fts_path);
            count(entry);
            return true;
        }
        char path[kDeltaPathLimit];
        mode_t mode = 0;
        // A link is never made over anything, so for one the place is looked at only when
        // the link finds it taken.
        if (!make_and_check_dest_path(root_, relative, path, command == '^' ? &mode : nullptr,
                                      &parents_)) {
            ZELog(kZELogLevelError, kFn, "Failed to make dest path for file %s", entry->fts_path);
            return false;
        }
        // A patch needs the mode: 0 means that there is no patch to apply, and otherwise its
        // permissions go to the new file.
        if (command == '^')
            return patch(entry, path, mode);
        if (!linkOrCopy(entry, relative, path))
            return false;
        count(entry);
        return true;
    }

    // Fails as the check of the place before linking would have.
    bool placeTaken(const FTSENT* entry, const char* relative, char* path) {
        // Both ways out return false; the query decides which error is logged. A symbolic link
        // already fails in make_and_check_dest_path, anything else is reported with its mode.
        mode_t mode = 0;
        if (!make_and_check_dest_path(root_, relative, path, &mode, &parents_)) {
            ZELog(kZELogLevelError, kFn, "Failed to make dest path for file %s", entry->fts_path);
            return false;
        }
        ZELog(kZELogLevelError, kFn, "Entity with mode 0%o exists at file location in dest path %s",
              mode, path);
        return false;
    }

    // A hard link shares its inode with the source, so writing to the new file or changing its
    // mode would change the source too.
    bool linkOrCopy(const FTSENT* entry, const char* relative, char* path) {
        const char* source = entry->fts_path;
        ZELog(kZELogLevelDebug, kFn, "Hardlinking %s to %s", source, path);
        if (link(source, path) == 0)
            return true;
        // A taken place ends the entry here, before the copy below is tried. Other link failures,
        // such as source and destination on different devices, lead to that copy.
        if (errno == EEXIST)
            return placeTaken(entry, relative, path);
        ZELog(kZELogLevelError, kFn, "link of %s to %s failed: %s", source, path, strerror(errno));
        uint32_t flags = platform::fs::kCopyFileAll | platform::fs::kCopyFileNoFollow;
        if (platform::fs::copyfile(source, path, flags) != 0) {
            ZELog(kZELogLevelError, kFn, "copyfile of %s to %s failed: %s", source, path,
                  strerror(errno));
            return false;
        }
        return true;
    }

    // path holds the patch when this starts, at the place where the new file belongs, and the
    // entry's source file is the old version. The result goes to a temporary file that replaces
    // the patch by rename, so a failure before that leaves the patch as it was.
    bool patch(const FTSENT* entry, const char* path, mode_t mode) {
        if (mode == 0) {
            ZELog(kZELogLevelError, kFn, "Entity does not exist at file location in dest path %s",
                  path);
            return false;
        }
        PatchOutput output;
        if (!output.create(path))
            return false;
        if (patch_file(entry->fts_path, path, output.fd()) != 0) {
            ZELog(kZELogLevelError, kFn, "patch_file failed for:\n\t%s\n\t%s\n\t%s",
                  entry->fts_path, output.path(), path);
            return false;
        }
        // mkstemp creates the file with access for its owner alone, so the permissions of the
        // patch file are carried over.
        if (fchmod(output.fd(), mode & kPermissionBits) != 0) {
            ZELog(kZELogLevelError, kFn, "chmod failed for %s : %s", output.path(),
                  strerror(errno));
            return false;
        }
        output.closeFile();
        if (rename(output.path(), path) != 0) {
            ZELog(kZELogLevelError, kFn, "rename of %s to %s failed: %s", output.path(), path,
                  strerror(errno));
            return false;
        }
        output.keep();
        count(entry);
        return true;
    }

    bool copySymlink(const FTSENT* entry, const char* relative, char command) {
        if (leavesOut(command)) {
            count(entry);
            return true;
        }
        char path[kDeltaPathLimit];
        mode_t mode = 0;
        if (!make_and_check_dest_path(root_, relative, path, &mode, &parents_)) {
            ZELog(kZELogLevelError, kFn, "Failed to make dest path for symlink %s",
                  entry->fts_path);
            return false;
        }
        if (mode != 0) {
            ZELog(kZELogLevelError, kFn,
                  "Entity with mode 0%o exists at symlink location in dest path %s", mode, path);
            return false;
        }
        ZELog(kZELogLevelDebug, kFn, "Copying symlink %s to %s", entry->fts_path, path);
        if (!_copy_symlink(entry->fts_path, path)) {
            ZELog(kZELogLevelError, kFn, "Failed to copy symlink %s to %s", entry->fts_path, path);
            return false;
        }
        count(entry);
        return true;
    }

    // Borrowed from the caller, whose strings must outlive this object.
    const char* source_;
    const char* destination_;
    size_t sourceLength_ = 0;
    FtsWalk walk_;
    char root_[kDeltaPathLimit] = {};
    DestinationParentCache parents_;
    std::unique_ptr<DeltaManifest> manifest_;
    DeltaManifestCommand command_;
    // Stays false without a manifest, so command_ is then never compared.
    bool pending_ = false;
    uint64_t blocks_ = 0;
};

} // namespace

bool hardlink_copy_hierarchy(const char* source, const char* destination, const char* manifestPath,
                             const char* expectedSourceVersionFirst,
                             const char* expectedSourceVersionSecond,
                             const char* expectedInfoPlistHash,
                             const std::vector<std::string>* expectedSupportedDevices,
                             uint64_t* diskUsage) {
    DeltaManifestExpectations expected{expectedSourceVersionFirst, expectedSourceVersionSecond,
                                       expectedInfoPlistHash, expectedSupportedDevices};
    HierarchyCopy copy(source, destination);
    if (!copy.setUp(manifestPath, expected) || !copy.run())
        return false;
    // Written on success alone, so after a failure the caller's value is unchanged.
    if (diskUsage)
        *diskUsage = copy.diskUsage();
    return true;
}

} // namespace installhelper
