/*
 * Builds a simulated watch's directory tree from tables, tells whether a directory holds one, and
 * applies a reboot to it. Creation goes through helpers that skip whatever is already present, so
 * running it again only fills gaps, and the version record comes last as the mark deviceRootState
 * looks for. State between calls lives in files under the root: simulateBoot writes the boot count
 * and session UUID that bootCount and bootSessionUuid read back.
 */
#include "platform/foundation/DeviceRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// path starts with a slash and is appended to the host root as it stands.
struct DirectoryRow {
    const char* path;
    mode_t mode;
};

// Parents come before their children.
constexpr DirectoryRow kDirectories[] = {
    {"/System", 0755},
    {"/System/Library", 0755},
    {"/System/Library/CoreServices", 0755},
    {"/Library", 0755},
    {"/Library/Preferences", 0755},
    {"/private", 0755},
    {"/private/etc", 0755},
    {"/private/tmp", 01777},
    {"/private/var", 0755},
    {"/private/var/run", 0755},
    {"/private/var/logs", 0755},
    {"/private/var/mobile", 0755},
    {"/private/var/mobile/Library", 0755},
    {"/private/var/mobile/Library/Preferences", 0755},
    {"/private/var/root", 0750},
    {"/private/var/root/Library", 0755},
    {"/private/var/root/Library/Preferences", 0755},
    {"/private/var/stowd", 0755},
    {"/private/var/empty", 0555},
    {"/private/var/keybags", 0700},
    {"/private/var/db", 0755},
    {"/private/var/containers", 0755},
    {"/private/var/drydock", 0755},
    {"/usr", 0755},
    {"/sbin", 0755},
    {"/dev", 0755},
    {"/.sim", 0755},
};

// Targets are relative so that a link resolves inside the root; an absolute /private/var would
// lead to the host's own directory.
struct LinkRow {
    const char* path;
    const char* target;
};

constexpr LinkRow kLinks[] = {
    {"/var", "private/var"},
    {"/tmp", "private/tmp"},
    {"/etc", "private/etc"},
};

// homeDirectoryOfUser picks the uid and home by position, fields 2 and 5 counting from 0: uid 501
// gives /private/var/mobile.
constexpr const char* kPasswd = "root:*:0:0:Superuser:/private/var/root:/bin/sh\n"
                                "daemon:*:1:1:System Daemons:/private/var/root:/usr/bin/false\n"
                                "mobile:*:501:501:Watch User:/private/var/mobile:/bin/sh\n"
                                "_keyringd:*:64:64:Keyrings:/private/var/empty:/usr/bin/false\n"
                                "_radiod:*:25:25:Radio Services:/private/var/empty:/usr/bin/false\n"
                                "_stowd:*:33:33:Stow Daemon:/private/var/stowd:/usr/bin/false\n";

constexpr const char* kGroup = "wheel:*:0:root\n"
                               "daemon:*:1:root\n"
                               "staff:*:20:root\n"
                               "_radiod:*:25:\n"
                               "_stowd:*:33:\n"
                               "_keyringd:*:64:\n"
                               "systemusers:*:299:\n"
                               "mobile:*:501:mobile\n";

constexpr const char* kSystemVersionPath = "/System/Library/CoreServices/ReleaseRecord.plist";
constexpr const char* kRunDirectory = "/private/var/run";
constexpr const char* kVolatileDirectory = "/.sim/volatile";
constexpr const char* kBootCountPath = "/.sim/boot-count";
constexpr const char* kBootSessionPath = "/.sim/boot-session-uuid";
constexpr int kDescribeDepth = 3;

Error fsError(const std::error_code& ec, const std::string& what) {
    return Error::posix(ec.value(), what);
}

// True when anything (a dangling link included) already sits at path.
bool present(const std::string& path) {
    std::error_code ec;
    // A failure other than a missing path also counts as present, so the callers leave that path
    // alone.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// An existing entry keeps its mode and contents. This is why kDirectories lists parents first:
// create_directories would make a missing parent with a default mode, and the parent's own row
// would then find it present and skip the chmod.
Status makeDirectory(const std::string& path, mode_t mode) {
    if (present(path))
        return {};
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        return fsError(ec, "cannot create " + path);
    // Set the mode outright: the umask must not decide it.
    if (::chmod(path.c_str(), mode) != 0)
        return Error::posix(errno, "cannot set the mode of " + path);
    return {};
}

Status makeLink(const std::string& path, const std::string& target) {
    if (present(path))
        return {};
    std::error_code ec;
    fs::create_directory_symlink(target, path, ec);
    if (ec)
        return fsError(ec, "cannot link " + path);
    return {};
}

Status writeIfMissing(const std::string& path, const std::string& contents) {
    if (present(path))
        return {};
    return writeFileAtomically(path, contents);
}

Status writeSystemVersionIfMissing(const std::string& path) {
    if (present(path))
        return {};
    Dictionary version{{"ProductName", "Velbin Watch"},
                       {"ProductVersion", "1.0"},
                       {"BuildVersion", "b100"},
                       {"ReleaseType", ""}};
    return writePropertyListFile(path, version, PropertyListFormat::Xml);
}

Status emptyDirectory(const std::string& path) {
    // Makes the directory if it is missing; otherwise only its entries go and its own mode stays.
    PLATFORM_TRY(makeDirectory(path, 0755));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        fs::remove_all(entry.path(), ec);
        if (ec)
            return fsError(ec, "cannot remove " + entry.path().string());
    }
    // A directory that can't be opened gives an empty loop with ec set, so the error shows up
    // here.
    if (ec)
        return fsError(ec, "cannot list " + path);
    return {};
}

// Removes the newline simulateBoot ends its files with, so bootSessionUuid answers the bare UUID.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Empty fields between colons are kept, so positions hold: "a::b" gives three fields. A trailing
// empty one is dropped: "a:" gives one.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ':'))
        fields.push_back(field);
    return fields;
}

void describeDirectory(const fs::path& dir, int depth, std::string& out) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        entries.push_back(entry);
    // Directory iteration has no set order; sorting makes the listing repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    std::string indent(size_t(depth) * 2, ' ');
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        // Links are tested first because is_directory follows them: var would otherwise be listed
        // as a directory and its contents shown twice.
        if (entry.is_symlink(ec)) {
            out += indent + name + " -> " + fs::read_symlink(entry.path(), ec).string() + "\n";
            continue;
        }
        if (!entry.is_directory(ec))
            continue;
        out += indent + name + "/\n";
        // The root's entries have depth 1, so /private/var/mobile is shown at depth 3 and its
        // Library is not.
        if (depth < kDescribeDepth)
            describeDirectory(entry.path(), depth + 1, out);
    }
}

} // namespace

Status createFreshDeviceRoot(const std::string& hostRoot) {
    PLATFORM_TRY(makeDirectory(hostRoot, 0755));
    for (const auto& row : kDirectories)
        PLATFORM_TRY(makeDirectory(hostRoot + row.path, row.mode));
    for (const auto& row : kLinks)
        PLATFORM_TRY(makeLink(hostRoot + row.path, row.target));
    PLATFORM_TRY(writeIfMissing(hostRoot + "/private/etc/passwd", kPasswd));
    PLATFORM_TRY(writeIfMissing(hostRoot + "/private/etc/group", kGroup));
    return writeSystemVersionIfMissing(hostRoot + kSystemVersionPath);
}

DeviceRootState deviceRootState(const std::string& hostRoot) {
    struct stat st {};
    // stat follows links, so the root itself may be a link to a directory.
    if (::stat(hostRoot.c_str(), &st) != 0)
        return errno == EACCES ? DeviceRootState::Unreadable : DeviceRootState::Missing;
    if (!S_ISDIR(st.st_mode))
        return DeviceRootState::NotRestored;
    // lstat does not follow links, so a link in the record's place doesn't count as restored.
    if (::lstat((hostRoot + kSystemVersionPath).c_str(), &st) != 0)
        return errno == EACCES ? DeviceRootState::Unreadable : DeviceRootState::NotRestored;
    return S_ISREG(st.st_mode) ? DeviceRootState::Restored : DeviceRootState::NotRestored;
}

bool isRestoredDeviceRoot(const std::string& hostRoot) {
    return deviceRootState(hostRoot) == DeviceRootState::Restored;
}

std::string notRestoredDeviceRootSentence(const std::string& hostRoot) {
    const char* what = deviceRootState(hostRoot) == DeviceRootState::Missing
                           ? "does not exist"
                           : "is not a restored device";
    return "the device root " + hostRoot + " " + what + "; make one with `watch restore " +
           hostRoot + "` or give another with --root or VELBIN_ROOT.";
}

// Needs only that the root exists, not that it is restored. bootCount is read before the file is
// replaced, so a first boot goes from 0 to "1".
Status simulateBoot(const std::string& hostRoot) {
    if (!present(hostRoot))
        return Error::posix(ENOENT, "no device root at " + hostRoot);
    PLATFORM_TRY(emptyDirectory(hostRoot + kRunDirectory));
    std::error_code ec;
    // remove_all reports no error when the directory is absent, as in a freshly created root.
    fs::remove_all(hostRoot + kVolatileDirectory, ec);
    if (ec)
        return fsError(ec, "cannot reset " + hostRoot + kVolatileDirectory);
    // Both files below live in /.sim, which a root may lack.
    PLATFORM_TRY(makeDirectory(hostRoot + "/.sim", 0755));
    std::string count = std::to_string(bootCount(hostRoot) + 1) + "\n";
    PLATFORM_TRY(writeFileAtomically(hostRoot + kBootCountPath, count));
    return writeFileAtomically(hostRoot + kBootSessionPath, Uuid::random().string() + "\n");
}

int64_t bootCount(const std::string& hostRoot) {
    auto text = readFile(hostRoot + kBootCountPath, 64);
    if (!text)
        return 0;
    char* end = nullptr;
    long long n = std::strtoll(text->c_str(), &end, 10);
    // Text that starts with no number, or with a negative one, counts as 0; "7" followed by a
    // newline reads as 7.
    return end == text->c_str() || n < 0 ? 0 : n;
}

std::string bootSessionUuid(const std::string& hostRoot) {
    auto text = readFile(hostRoot + kBootSessionPath, 64);
    return text ? trimmed(*text) : std::string();
}

std::optional<std::string> homeDirectoryOfUser(const std::string& hostRoot, uid_t uid) {
    auto text = readFile(hostRoot + "/private/etc/passwd", 1u << 20);
    if (!text)
        return std::nullopt;
    std::stringstream in(*text);
    std::string line;
    std::string wanted = std::to_string(uid);
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto fields = splitFields(line);
        // The uid is compared as text, so "0501" doesn't match 501. The first matching row with a
        // home wins; one with an empty home is passed over. The shell field may be absent.
        if (fields.size() >= 6 && fields[2] == wanted && !fields[5].empty())
            return fields[5];
    }
    return std::nullopt;
}

// A root that is missing or not a directory gives a sentence in place of the listing, not an
// error.
std::string describeDeviceRoot(const std::string& hostRoot) {
    std::error_code ec;
    if (!fs::is_directory(hostRoot, ec))
        return "no device root at " + hostRoot + "\n";
    std::string out = "/\n";
    describeDirectory(hostRoot, 1, out);
    return out;
}

} // namespace platform
