#include "keybag/front/LVPropertyListFiles.h"

#include "keybag/front/LVLog.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/simkernel/KernelFacilities.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {

namespace {

constexpr mode_t kFileMode = 0644;
constexpr const char* kTemporarySuffix = ".tmp";
// Keybag and session files are small; anything larger is not one of ours.
constexpr off_t kMaxFileSize = off_t(64) << 20;

// Whether the bytes open as a property list at all: the binary form's magic, or markup.
bool hasPropertyListHeader(const platform::Data& bytes) {
    static constexpr char kBinaryMagic[] = "bplist";
    constexpr size_t magicLength = sizeof(kBinaryMagic) - 1;
    if (bytes.size() >= magicLength && std::memcmp(bytes.data(), kBinaryMagic, magicLength) == 0)
        return true;
    for (uint8_t byte : bytes) {
        if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n')
            continue;
        return byte == '<';
    }
    return false;
}

// The stream over the file's bytes: none from an empty file, and it will not open on bytes
// that are no property list. Null when the stream opens.
const char* streamFailure(const platform::Data& bytes) {
    if (bytes.empty())
        return "Could not create stream from serialized data";
    if (!hasPropertyListHeader(bytes))
        return "Could not open the stream";
    return nullptr;
}

void syncDirectoryOf(const std::string& hostPath) {
    std::string dir = hostPath.substr(0, hostPath.find_last_of('/'));
    int fd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary file, written and flushed; false (and logged) on failure.
bool writeTemporary(const platform::Data& bytes, const std::string& path, const std::string& temp) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0 || ::fchmod(fd, kFileMode) != 0 ||
        platform::fs::setProtectionClass(fd, platform::fs::kProtectionClassD) != 0) {
        lockvaultd_log("store_binary_dict", "Could not create %s: %s", path, std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    platform::FileDescriptor owner(fd);
    if (!platform::writeAll(fd, bytes)) {
        lockvaultd_log("store_binary_dict", "Could not write to %s: %s", path,
                       std::strerror(errno));
        return false;
    }
    if (::fsync(fd) != 0) {
        lockvaultd_log("store_binary_dict", "Unable to fsync %s: %s", path, std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

std::optional<platform::Data> create_binary_plist_data(const platform::Value& plist) {
    auto data = platform::writeBinaryPropertyList(plist);
    if (!data)
        return std::nullopt;
    return std::move(data).value();
}

std::optional<platform::Value> convertBinaryToObject(const uint8_t* bytes, size_t length) {
    if (!bytes) {
        lockvaultd_log("convertBinaryToObject", "Could not create stream for serialized data");
        return std::nullopt;
    }
    auto value = platform::readPropertyList(std::span<const uint8_t>(bytes, length));
    if (!value) {
        lockvaultd_log("convertBinaryToObject", "Could not create object from stream");
        return std::nullopt;
    }
    return std::move(value).value();
}

int store_binary_dict(const platform::Dictionary& dict, const std::string& path) {
    auto bytes = create_binary_plist_data(platform::Value(dict));
    if (!bytes) {
        lockvaultd_log("store_binary_dict", "Can't serialize dictionary");
        return -1;
    }
    std::string host = platform::DevicePath(path);
    std::string temp = host + kTemporarySuffix;
    if (!writeTemporary(*bytes, path, temp)) {
        ::unlink(temp.c_str());
        return -1;
    }
    if (::rename(temp.c_str(), host.c_str()) != 0) {
        lockvaultd_log("store_binary_dict", "Could not create %s: %s", path, std::strerror(errno));
        ::unlink(temp.c_str());
        return -1;
    }
    syncDirectoryOf(host);
    return 0;
}

std::optional<platform::Dictionary> load_binary_dict(const std::string& path) {
    int fd = ::open(platform::DevicePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lockvaultd_log("load_binary_dict", "Could not open %s: %s", path, std::strerror(errno));
        return std::nullopt;
    }
    platform::FileDescriptor owner(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        lockvaultd_log("load_binary_dict", "Could not fstat %s: %s", path, std::strerror(errno));
        return std::nullopt;
    }
    if (st.st_size < 0 || st.st_size > kMaxFileSize) {
        lockvaultd_log("load_binary_dict", "Could not allocate buffer");
        return std::nullopt;
    }
    platform::Data buffer(size_t(st.st_size));
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n != ssize_t(buffer.size())) {
        lockvaultd_log("load_binary_dict", "Could not read %s: %s", path,
                       n < 0 ? std::strerror(errno) : "short read");
        return std::nullopt;
    }
    if (const char* failure = streamFailure(buffer)) {
        lockvaultd_log("load_binary_dict", "%s", failure);
        return std::nullopt;
    }
    auto value = platform::readPropertyList(buffer);
    if (!value || !value->isDictionary()) {
        lockvaultd_log("load_binary_dict", "Could not create dictionary from stream");
        return std::nullopt;
    }
    return std::move(value->asDictionary());
}

} // namespace lockvaultd
