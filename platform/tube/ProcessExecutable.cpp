/*
 * Ties a process to the file it runs by opening that file once and putting the later checks to the
 * same descriptor. open compares it with the recorded image, verify builds on open and adds the
 * signature and the process's code, and pathOf finds a name for a file opened earlier, which
 * counts only if it still leads to that file.
 */
#include "platform/tube/ProcessExecutable.h"

#include "platform/codesign/CodeVerification.h"
#include "platform/codesign/PlatformKey.h"
#include "platform/tube/ProcessImages.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::tube {

static std::string exeLink(pid_t pid) {
    return "/proc/" + std::to_string(pid) + "/exe";
}

static bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Result<FileDescriptor> ProcessExecutable::open(pid_t pid, uint32_t version,
                                               const ProcessImages* images) {
    std::string link = exeLink(pid);
    FileDescriptor file(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return Error::posix(errno, link + ": " + std::strerror(errno));
    if (!images)
        return file;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return Error::posix(errno, link + ": " + std::strerror(errno));
    ProcessImages::Image image = images->of(pid);
    // Version 0 and inode 0 mean unknown, so they refuse rather than match. A caller that asks for
    // version 7 when the table already says 8 gets EACCES, even if the file is the same.
    if (version == 0 || image.version != version || image.fileIno == 0 ||
        image.fileDev != st.st_dev || image.fileIno != st.st_ino)
        return Error::posix(EACCES, link + " is not the executable of the image asked for");
    return file;
}

Result<codesign::CodeSigningIdentity>
ProcessExecutable::verify(pid_t pid, uint32_t version, const ProcessImages* images,
                          std::shared_ptr<codesign::ProcessCode>* code) {
    auto file = open(pid, version, images);
    if (!file.ok())
        return file.error();
    auto key = codesign::platformPublicKey();
    if (!key.ok())
        return key.error();
    auto identity = codesign::verifyExecutableFd(file->get(), *key);
    if (!identity.ok())
        return identity;
    // Read from the descriptor whose signature was just checked, so the process is judged against
    // that very file.
    struct stat st {};
    if (::fstat(file->get(), &st) != 0)
        return Error::posix(errno, exeLink(pid) + ": " + std::strerror(errno));
    auto judged = codesign::ProcessCode::judge(pid, st);
    if (!judged.ok())
        return judged.error();
    // Set last, so a failure leaves the caller's pointer as it was.
    if (code)
        *code = std::move(*judged);
    return identity;
}

std::string ProcessExecutable::pathOf(pid_t pid, const FileDescriptor& file) {
    char buffer[PATH_MAX] = {};
    ssize_t n = ::readlink(exeLink(pid).c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, size_t(n));
    struct stat opened {}, named {};
    // The link's text may be stale: for an unlinked file Linux appends " (deleted)", so stat fails
    // or finds another file, and the result is empty.
    if (::fstat(file.get(), &opened) != 0 || ::stat(path.c_str(), &named) != 0 ||
        !sameFile(opened, named))
        return {};
    return path;
}

} // namespace platform::tube
