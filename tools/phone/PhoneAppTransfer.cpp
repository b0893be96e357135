#include "tools/phone/PhoneAppTransfer.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Uuid.h"
#include "tools/phone/PhoneLink.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace phone {

using platform::Data;
using platform::Dictionary;
namespace fs = std::filesystem;

static constexpr const char* kConduitService = "com.velbin.private.quorl.wareferry";

static bool writeAll(int fd, const uint8_t* bytes, size_t n) {
    for (size_t at = 0; at < n;) {
        ssize_t w = ::send(fd, bytes + at, n - at, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        at += size_t(w);
    }
    return true;
}

// Reads exactly n bytes; false at the end of the stream or after the time-out.
static bool readAll(int fd, uint8_t* bytes, size_t n, std::chrono::milliseconds timeout) {
    for (size_t at = 0; at < n;) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, int(timeout.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t r = ::recv(fd, bytes + at, n - at, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        at += size_t(r);
    }
    return true;
}

platform::Result<PhoneAppTransfer> PhoneAppTransfer::open(PhoneLink& link,
                                                          const std::string& pairingID,
                                                          std::chrono::milliseconds timeout) {
    const std::string uuid = platform::Uuid::random().string();
    auto request =
        platform::writeBinaryPropertyList(platform::Value(Dictionary{{"type", 1}, {"UUID", uuid}}));
    if (!request.ok())
        return request.error();
    auto sent = link.sendData(kConduitService, *request);
    if (!sent.ok())
        return sent.error();
    auto name = link.nextStreamRequest(timeout);
    if (!name)
        return platform::Error::posix(ETIMEDOUT, "the watch asked for no stream");
    auto stream = link.attachStream(pairingID, *name);
    if (!stream.ok())
        return stream.error();
    return PhoneAppTransfer(std::move(*stream));
}

platform::Status PhoneAppTransfer::writeFrame(uint8_t type, const uint8_t* bytes, size_t length,
                                              size_t longest) {
    if (length > longest)
        return platform::Error::posix(EMSGSIZE, "a frame of " + std::to_string(length) +
                                                    " bytes is over the watch's limit of " +
                                                    std::to_string(longest));
    const uint8_t header[5] = {type, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                               uint8_t(length >> 24)};
    if (!writeAll(stream_.get(), header, sizeof header) || !writeAll(stream_.get(), bytes, length))
        return platform::Error::posix(EPIPE, "the stream broke");
    return {};
}

platform::Status PhoneAppTransfer::sendDictionary(const Dictionary& message) {
    auto payload = platform::writeBinaryPropertyList(platform::Value(message));
    if (!payload.ok())
        return payload.error();
    return writeFrame(1, payload->data(), payload->size(), kMaxDictionaryFrameLength);
}

platform::Status PhoneAppTransfer::sendData(const Data& bytes) {
    return writeFrame(2, bytes.data(), bytes.size(), kMaxDataFrameLength);
}

std::optional<Dictionary> PhoneAppTransfer::next(std::chrono::milliseconds timeout) {
    for (;;) {
        uint8_t header[5];
        if (!readAll(stream_.get(), header, sizeof header, timeout))
            return std::nullopt;
        const uint32_t length = uint32_t(header[1]) | uint32_t(header[2]) << 8 |
                                uint32_t(header[3]) << 16 | uint32_t(header[4]) << 24;
        if (length > (8u << 20))
            return std::nullopt;
        Data payload(length);
        if (!readAll(stream_.get(), payload.data(), length, timeout))
            return std::nullopt;
        if (header[0] == 3)
            continue;
        if (header[0] == 4) {
            shutDown_ = true;
            return std::nullopt;
        }
        if (header[0] != 1)
            continue;
        auto value = platform::readPropertyList(payload);
        if (value.ok() && value->isDictionary())
            return value->asDictionary();
    }
}

static int collect(struct archive*, void* context, const void* bytes, size_t n) {
    auto* out = static_cast<Data*>(context);
    const auto* p = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), p, p + n);
    return int(n);
}

static la_ssize_t appendBytes(struct archive* a, void* context, const void* bytes, size_t n) {
    return collect(a, context, bytes, n);
}

static bool addEntry(struct archive* a, const fs::path& path, const std::string& name) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_perm(entry, st.st_mode & 07777);
    archive_entry_set_mtime(entry, st.st_mtime, 0);
    std::string content;
    if (S_ISDIR(st.st_mode)) {
        archive_entry_set_filetype(entry, AE_IFDIR);
    } else if (S_ISLNK(st.st_mode)) {
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, fs::read_symlink(path).c_str());
    } else {
        std::ifstream in(path, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), {});
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, la_int64_t(content.size()));
    }
    bool ok = archive_write_header(a, entry) == ARCHIVE_OK &&
              (content.empty() ||
               archive_write_data(a, content.data(), content.size()) == la_ssize_t(content.size()));
    archive_entry_free(entry);
    return ok;
}

platform::Result<Data> PhoneAppTransfer::packDirectory(const std::string& directory) {
    Data out;
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open(a, &out, nullptr, appendBytes, nullptr) != ARCHIVE_OK) {
        archive_write_free(a);
        return platform::Error::posix(EIO, "cannot start the archive");
    }
    std::error_code ec;
    bool ok = fs::is_directory(directory, ec);
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         ok && !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        ok = addEntry(a, it->path(), fs::relative(it->path(), directory).string());
    archive_write_close(a);
    archive_write_free(a);
    if (!ok || ec)
        return platform::Error::posix(EIO, "cannot pack " + directory);
    return out;
}

std::vector<Data> PhoneAppTransfer::split(const Data& bytes, size_t frames, size_t longest) {
    std::vector<Data> out;
    frames = std::max<size_t>(frames, 1);
    const size_t step =
        std::clamp<size_t>((bytes.size() + frames - 1) / frames, 1, std::max<size_t>(longest, 1));
    for (size_t at = 0; at < bytes.size(); at += step)
        out.emplace_back(bytes.begin() + long(at),
                         bytes.begin() + long(std::min(bytes.size(), at + step)));
    return out;
}

std::string PhoneAppTransfer::refusalText(int64_t code) {
    static const std::pair<int64_t, const char*> kTexts[] = {
        {1, "the watch could not take it"},
        {6, "it was cancelled"},
        {9, "the archive could not be unpacked"},
        {12, "the watch has not the space for it"},
        {13, "the watch could not tell its free space"},
        {14, "a message came that the watch did not expect then"},
        {15, "a message was malformed"},
        {16, "a message was too large"},
        {17, "the install failed"},
        {19, "there is no such app"},
        {20, "a message lacked a key the watch needs"},
        {23, "a profile was not valid"},
        {24, "a profile could not be installed"},
        {26, "the watch waited too long for the phone"},
        {27, "the phone is not allowed to"},
        {29, "the watch lacks a capability the app needs"},
        {30, "the watch could not check the app's capabilities"},
        {31, "the watch denied it"},
    };
    for (const auto& [known, text] : kTexts)
        if (known == code)
            return text + std::string(" (error ") + std::to_string(code) + ")";
    return "error " + std::to_string(code);
}

} // namespace phone
