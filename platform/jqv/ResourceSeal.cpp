/*
 * Computes one SHA-256 digest over a bundle's files and symbolic links, leaving out the main
 * executable. The tree is first listed into a flat array, which is then sorted by path so that the
 * same contents give the same seal. Each entry is hashed by itself and fed into the outer digest
 * with its kind and path, so a rename changes the result as an edit does. A failure at any step
 * ends the computation with an error, never a partial seal.
 */
#include "platform/jqv/ResourceSeal.h"

#include "platform/digest/Digest.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/jqv/JQVError.h"
#include "platform/jqv/XOImage.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::jqv {

namespace {

// The bundle's root is depth 0, so directories up to 64 levels below it are accepted and the next
// level fails.
constexpr int kMaxDepth = 64;
constexpr size_t kMaxEntries = 1u << 20;
constexpr size_t kReadChunk = 1u << 20;

struct Entry {
    std::string path; // relative to the bundle
    char kind;
};

Error posixFailure(int err, const std::string& path) {
    return jqvFailure(posixError(err), "cannot read " + path);
}

// Appends files and links to out; a directory appears only through the paths of what it holds.
Status listDirectory(const std::string& root, const std::string& relative, int depth,
                     std::vector<Entry>& out) {
    if (depth > kMaxDepth)
        return jqvFailure(kJQVErrorBundleMalformed, "bundle nested too deeply");
    std::string dirPath = relative.empty() ? root : root + "/" + relative;
    DIR* dir = opendir(dirPath.c_str());
    if (!dir)
        return posixFailure(errno, dirPath);
    // Children are collected first and visited after the directory is closed, so deep nesting
    // never holds more than one directory open.
    std::vector<std::pair<std::string, char>> children;
    Status status;
    for (dirent* e; (e = readdir(dir));) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        // lstat describes a link itself, so a link to a directory is recorded as a link and never
        // followed, which also rules out loops.
        if (lstat((root + "/" + rel).c_str(), &st) != 0) {
            status = posixFailure(errno, rel);
            break;
        }
        if (S_ISDIR(st.st_mode))
            children.emplace_back(rel, 'd');
        else if (S_ISREG(st.st_mode))
            children.emplace_back(rel, 'f');
        else if (S_ISLNK(st.st_mode))
            children.emplace_back(rel, 'l');
        else {
            // Sockets, pipes and devices have no fixed content to hash, so one of them fails the
            // whole bundle. The error is kept in status so that closedir still runs.
            status = jqvFailure(kJQVErrorBundleMalformed, "unsealable entry " + rel);
            break;
        }
    }
    closedir(dir);
    PLATFORM_TRY(status);
    for (auto& [rel, kind] : children) {
        if (out.size() >= kMaxEntries)
            return jqvFailure(kJQVErrorBundleMalformed, "too many entries in the bundle");
        if (kind == 'd')
            PLATFORM_TRY(listDirectory(root, rel, depth + 1, out));
        else
            out.push_back({rel, kind});
    }
    return {};
}

// The buffer must not be empty: a read of zero bytes would look like the end of the file.
Result<Data> hashFile(const std::string& path, std::vector<uint8_t>& buffer) {
    // The path may have changed since it was listed. O_NOFOLLOW refuses a link in its place,
    // O_NONBLOCK keeps a pipe from blocking the open, and fstat then checks the file actually
    // opened.
    int raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return posixFailure(errno, path);
    FileDescriptor fd(raw);
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return jqvFailure(kJQVErrorBundleMalformed, "not a regular file: " + path);
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    auto digest = Digest::create(DigestAlgorithm::SHA256);
    PLATFORM_TRY(digest);
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return posixFailure(errno, path);
        if (n == 0)
            break;
        PLATFORM_TRY(digest->update(std::span<const uint8_t>(buffer.data(), size_t(n))));
    }
    return digest->final();
}

// Hashes the link's target text, not the file it points to. readlink adds no terminator, so the
// length comes from its result.
Result<Data> hashLink(const std::string& path) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n < 0)
        return posixFailure(errno, path);
    return Digest::compute(DigestAlgorithm::SHA256, std::string_view(target, size_t(n)));
}

} // namespace

Result<Data> sealResources(const std::string& bundlePath, const std::string& executableName) {
    std::vector<Entry> entries;
    PLATFORM_TRY(listDirectory(bundlePath, "", 0, entries));
    // readdir promises no order. Whole paths are compared, so "a.txt" comes before "a/b", because
    // '.' sorts before '/'.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    auto seal = Digest::create(DigestAlgorithm::SHA256);
    PLATFORM_TRY(seal);
    std::vector<uint8_t> buffer(kReadChunk);
    for (const auto& entry : entries) {
        // The comparison uses the path within the bundle, so a file of the same name in a
        // subdirectory is still sealed.
        if (entry.path == executableName)
            continue;
        std::string full = bundlePath + "/" + entry.path;
        auto hash = entry.kind == 'f' ? hashFile(full, buffer) : hashLink(full);
        PLATFORM_TRY(hash);
        // Each record is kind, path, a zero byte and a 32-byte hash: "Info.plist" takes 1 + 10 + 1
        // + 32 = 44 bytes. A path cannot contain a zero byte, so neighbouring records cannot run
        // into each other.
        std::string head(1, entry.kind);
        head += entry.path;
        head.push_back('\0');
        PLATFORM_TRY(seal->update(head));
        PLATFORM_TRY(seal->update(*hash));
    }
    return seal->final();
}

} // namespace platform::jqv
