/*
 * Packs a library's database files and a manifest into a ZIP archive, and unpacks such an archive
 * again. Writing gathers everything in a work folder beside the archive, zips that folder and
 * deletes it. Loading extracts into a private temporary folder and takes over the manifest's
 * fields only after every file name in it has been checked. That folder belongs to the object and
 * goes away with it, so the database paths of a loaded backup are usable only while the object
 * lives.
 */
#include "songlibrary/Daemon/backup/SVDBackup.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRZipArchive.h"
#include "songlibrary/Daemon/backup/SVDBackupError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace songvaultd {

using platform::Error;
namespace fs = std::filesystem;

namespace {

// A manifest is a few names; anything larger is not one of ours.
constexpr off_t kMaxManifestBytes = 1 << 20;

const platform::log::Logger& backupLog() {
    return platform::medialib::SVLogForCategory(platform::medialib::SVLogCategoryService);
}

// Drops the last extension only and keeps the folder: /b/lib.zip becomes /b/lib.
std::string withoutExtension(const std::string& path) {
    return (fs::path(path).parent_path() / fs::path(path).stem()).string();
}

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

// Accepts a name that stays inside the folder it is appended to: lib.db passes, while an empty
// name, .. and a/lib.db do not. The length of 2 given to the string is needed, or it would end
// before the NUL and that character would not be searched for.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool isRegularFile(const std::string& path, off_t* size = nullptr) {
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is refused even when it points to a
    // regular file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = st.st_size;
    return true;
}

// Looks for the suffix anywhere in the name, not just at its end.
bool isJournalOrLog(const std::string& name) {
    for (const char* suffix : {"-journal", "-shm", "-wal"})
        if (name.find(suffix) != std::string::npos)
            return true;
    return false;
}

// The process's temporary folder; a private folder in it for one extraction.
std::string makePrivateTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : platform::DevicePath("/private/tmp");
    std::error_code ec;
    fs::create_directories(base, ec);
    std::string folder = base + "/songvaultd-backup.XXXXXX";
    // mkdtemp replaces the X characters in place, so folder holds the real name afterwards. An
    // empty string tells the caller that no folder could be made.
    return ::mkdtemp(folder.data()) ? folder : std::string();
}

// A file of the library's folder, which its clients can write: opened without following a
// link or waiting on a FIFO, and copied only when it is a regular file. 0 or an error number.
int copyRegularFile(const std::string& source, const std::string& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st {};
    // The check is made on the open descriptor, not the path, so the file examined is the one that
    // gets read even if the path is replaced meanwhile. Something other than a regular file gives
    // EINVAL.
    int result = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    // The destination is not touched when the source was refused, so an existing file there is not
    // truncated for nothing.
    const int out = result ? -1
                           : ::open(destination.c_str(),
                                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (result == 0 && out < 0)
        result = errno;
    char block[1 << 16];
    // Copies blocks of up to 64 KiB until read returns 0 at the end of the file. A write that
    // takes fewer bytes than were read counts as a failure.
    for (ssize_t n = 0; result == 0 && (n = ::read(in, block, sizeof block)) != 0;)
        result = n < 0 || ::write(out, block, size_t(n)) != n ? (errno ? errno : EIO) : 0;
    ::close(in);
    if (out >= 0)
        ::close(out);
    return result;
}

} // namespace

// A new backup is dated now; loading an archive replaces this date with the manifest's, or with
// none.
SVDBackup::SVDBackup()
    : dateCreated_(platform::Date::fromSystemClock(platform::Clock::wallNow())) {}

SVDBackup::~SVDBackup() {
    // The folder name is set only by loading, so a backup made for writing has nothing to clean
    // up.
    if (temporaryFolder_.empty())
        return;
    std::error_code ec;
    fs::remove_all(temporaryFolder_, ec);
    if (ec)
        backupLog().error("Failed to cleanup extracted backup files at path %{public}@ - "
                          "%{public}@",
                          temporaryFolder_, ec.message());
}

// Returns an object even when loading fails. The failure is only logged, and the fields then keep
// what the constructor gave them.
std::unique_ptr<SVDBackup> SVDBackup::initWithBackupFilePath(const std::string& path) {
    std::unique_ptr<SVDBackup> backup(new SVDBackup());
    backup->loadFromBackupFileAtPath(path);
    return backup;
}

// Lists bare file names, not paths, because loading looks for the files beside the manifest. The
// original path and the date are left out when unset.
platform::Dictionary SVDBackup::createBackupManifest() const {
    platform::Dictionary manifest;
    if (originalDatabasePath_)
        manifest[kSVDBackupOriginalDatabasePathKey] = platform::Value(*originalDatabasePath_);
    if (dateCreated_)
        manifest[kSVDBackupDateCreatedKey] = platform::Value(*dateCreated_);
    platform::Array names;
    for (const auto& file : databaseFiles_)
        names.push_back(platform::Value(fileName(file)));
    manifest[kSVDBackupDatabaseFilenamesKey] = platform::Value(std::move(names));
    return manifest;
}

bool SVDBackup::writeToFile(const std::string& path, Error* error) const {
    // For /b/lib.zip the work folder is /b/lib_files. Whatever already sits at that path is
    // deleted, and loading derives the same folder name from the archive's name.
    const std::string work = withoutExtension(path) + "_files";
    platform::Dictionary manifest = createBackupManifest();
    std::error_code ec;
    // What a failed run left there must not end up in this archive.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) {
        backupLog().error("Error creating directory for backup files. %{public}@", ec.message());
        setError(error, Error::posix(ec.value(), "cannot create " + work));
        return false;
    }
    // The files are copied before the manifest is written, because copyFilesInto may shorten the
    // list of names in it.
    bool ok = copyFilesInto(work, manifest, error);
    if (ok && !platform::writePropertyListFile(work + "/" + kSVDBackupManifestFileName,
                                               platform::Value(manifest),
                                               platform::PropertyListFormat::Xml)) {
        backupLog().error("Error writing backup manifest file to %{public}@", work);
        setError(error, backupFileError(SVDBackupFileWriteUnknownError,
                                        "cannot write the backup manifest"));
        ok = false;
    }
    if (ok) {
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (ec) {
            backupLog().error("Error creating directory for archive at path %{public}@ - "
                              "%{public}@",
                              path, ec.message());
            setError(error, Error::posix(ec.value(), "cannot create the archive's folder"));
            ok = false;
        }
    }
    if (ok) {
        platform::mediaservices::JTRZipArchive archive;
        // Adds the folder as a whole, with the database files and the manifest in it.
        archive.addFileAtPath(work);
        Error zipError;
        ok = archive.writeToFileAtPath(path, &zipError);
        if (!ok) {
            backupLog().error("Error writing backup archive to %{public}@ - %{public}@", path,
                              zipError.description());
            setError(error, zipError);
        }
    }
    // Runs after success and failure alike. A cleanup error is logged but does not change the
    // result.
    fs::remove_all(work, ec);
    if (ec)
        backupLog().error("Failed to delete temp directory containing backup files at path "
                          "%{public}@ - %{public}@",
                          work, ec.message());
    return ok;
}

// A library with a main file goes in as one consistent copy of it; its journal and logs are
// in that copy. Without one, the files go in as they are.
bool SVDBackup::copyFilesInto(const std::string& folder, platform::Dictionary& manifest,
                              Error* error) const {
    for (const auto& file : databaseFiles_) {
        // Journals and logs are passed over in search of a main file; the first one found ends the
        // function.
        if (isJournalOrLog(fileName(file)))
            continue;
        const std::string destination = folder + "/" + fileName(file);
        if (!platform::medialib::SV3CopyDatabase(file, destination)) {
            backupLog().error("Error copying database file (src = %{public}@ dest = %{public}@). "
                              "%{public}@",
                              file, destination, std::string("the copy failed"));
            setError(error, backupFileError(SVDBackupFileWriteUnknownError,
                                            "cannot copy the database " + file));
            return false;
        }
        // The manifest must name just what is in the folder, or loading would refuse it. For
        // lib.db and lib.db-wal the list becomes lib.db alone.
        manifest[kSVDBackupDatabaseFilenamesKey] =
            platform::Value(platform::Array{platform::Value(fileName(file))});
        return true;
    }
    // Reached only when no file counts as a main one. The manifest keeps its full list here, as
    // each file is copied under its own name.
    for (const auto& file : databaseFiles_) {
        const std::string destination = folder + "/" + fileName(file);
        if (const int errnum = copyRegularFile(file, destination)) {
            backupLog().error("Error copying database file (src = %{public}@ dest = %{public}@). "
                              "%{public}@",
                              file, destination, std::string(std::strerror(errnum)));
            setError(error, Error::posix(errnum, "cannot copy " + file));
            return false;
        }
    }
    return true;
}

void SVDBackup::loadFromBackupFileAtPath(const std::string& path) {
    auto archive = platform::mediaservices::JTRZipArchive::initWithContentsOfFile(path);
    temporaryFolder_ = makePrivateTemporaryFolder();
    // The name appears twice in the path: lib.zip is extracted into lib_files in the temporary
    // folder, and the archived folder lib_files is expected inside that. The archive must
    // therefore still have the file name it was written with.
    const std::string top = fs::path(path).stem().string() + "_files";
    const std::string extracted = temporaryFolder_ + "/" + top;
    Error error;
    // The order matters: a missing archive or temporary folder stops the test before
    // decompressToPath is called.
    if (!archive || temporaryFolder_.empty() || !archive->decompressToPath(extracted, &error)) {
        backupLog().error("Error decompressing backup archive. %{public}@",
                          archive ? error.description() : std::string("not a ZIP archive"));
        return;
    }
    const std::string folder = extracted + "/" + top;
    const std::string manifestPath = folder + "/" + kSVDBackupManifestFileName;
    off_t size = 0;
    // The size is checked before parsing, so an oversized manifest is never read into memory. A
    // link, a missing file or a too large one all become the same ENOENT result.
    auto manifest = isRegularFile(manifestPath, &size) && size <= kMaxManifestBytes
                        ? platform::readPropertyListFile(manifestPath)
                        : platform::Result<platform::Value>(Error::posix(ENOENT));
    // takeManifest reads the value as a dictionary without asking, so anything else must be turned
    // away here.
    if (!manifest.ok() || !manifest->isDictionary() || manifest->asDictionary().empty()) {
        backupLog().error("Error loading backup manifest file at path %{public}@", manifestPath);
        return;
    }
    if (!takeManifest(*manifest, folder))
        backupLog().error("Refusing backup manifest at path %{public}@: its names are not the "
                          "plain names of files beside it",
                          manifestPath);
}

// Does all its checks before the first assignment, so a refused manifest leaves the object
// unchanged.
bool SVDBackup::takeManifest(const platform::Value& manifest, const std::string& folder) {
    const auto& fields = manifest.asDictionary();
    auto names = fields.find(kSVDBackupDatabaseFilenamesKey);
    if (names == fields.end() || !names->second.isArray())
        return false;
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const auto& name : names->second.asArray()) {
        // One bad entry refuses the whole manifest: a value that is not a string, a name with a
        // path in it, a repeated name, or one without a regular file in the folder. The plain-name
        // test comes before the name is joined to the folder.
        if (!name.isString() || !isPlainName(name.asString()) ||
            !seen.insert(name.asString()).second || !isRegularFile(folder + "/" + name.asString()))
            return false;
        files.push_back(folder + "/" + name.asString());
    }
    auto original = fields.find(kSVDBackupOriginalDatabasePathKey);
    // The original path may be absent, but one of the wrong type refuses the manifest. A date of
    // the wrong type is merely dropped below.
    if (original != fields.end() && !original->second.isString())
        return false;
    auto date = fields.find(kSVDBackupDateCreatedKey);
    originalDatabasePath_ = original != fields.end()
                                ? std::optional<std::string>(original->second.asString())
                                : std::nullopt;
    dateCreated_ = date != fields.end() && date->second.isDate()
                       ? std::optional<platform::Date>(date->second.asDate())
                       : std::nullopt;
    databaseFiles_ = std::move(files);
    return true;
}

} // namespace songvaultd
