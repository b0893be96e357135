/*
 * Loads a delta manifest into memory, checks its header against what the caller expects, and then
 * gives out its commands one at a time. open_delta_manifest reads the file and validate_stream
 * consumes the header lines in their fixed order, so on success the stream stands at the first
 * command, ready for read_next_manifest_command. The functions share the stream's offset, which
 * only moves forward; after a failed read it may be in the middle of a line, so parsing cannot be
 * resumed from there.
 */
#include "installhelper/delta/DeltaManifest.h"

#include "installhelper/utilities/ZELog.h"
#include "platform/foundation/ReadWrite.h"
#include "platform/foundation/Value.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace installhelper {

static constexpr char kMagic[] = "wpkD";
// Each limit counts the terminating zero, so 6 admits at most five characters before the newline.
static constexpr size_t kMagicLimit = 6;
static constexpr size_t kVersionLimit = 10;
static constexpr size_t kSourceVersionLimit = 512;
// Room for 64 characters and the terminating zero.
static constexpr size_t kHashLimit = 65;
static constexpr size_t kDevicesLimit = 2048;

static constexpr char kCommands[] = {'+', '-', '=', '^', 'x'};

// Fails when the stream or the buffer runs out before a terminator is found. The bytes read are
// consumed even then, and the buffer is left without a terminating zero, so callers must not use
// it as a string unless they cleared it first.
bool read_string_to_terminator(DeltaManifestStream& stream, bool alsoTab, char* buffer,
                               size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        if (stream.offset >= stream.length)
            return false;
        char c = char(stream.bytes[stream.offset++]);
        if (c == '\n' || (alsoTab && c == '\t')) {
            buffer[i] = '\0';
            return true;
        }
        // The last slot is kept for the zero. With limit 6, five characters and a newline fit,
        // while a sixth character fails here.
        if (i + 1 == limit)
            return false;
        buffer[i] = c;
    }
    return false;
}

// "first second", with newlines as spaces; empty when it does not fit the version line.
static bool expectedSourceVersion(const DeltaManifestExpectations& expected, std::string& text) {
    // With neither part given the text is "0 ", and the manifest line must have that trailing
    // space as well.
    const char* first = expected.sourceVersionFirst ? expected.sourceVersionFirst : "0";
    const char* second = expected.sourceVersionSecond ? expected.sourceVersionSecond : "";
    text = std::string(first) + " " + second;
    if (text.size() > kSourceVersionLimit - 1) {
        ZELog(kZELogLevelError, "validate_stream",
              "Incoming expected source version string \"%s %s\" was too long", first, second);
        return false;
    }
    // A newline would end the line in the manifest, so it can never appear there: "1.0\n2" and "5"
    // are compared as "1.0 2 5".
    std::replace(text.begin(), text.end(), '\n', ' ');
    return true;
}

static bool validateMagic(DeltaManifestStream& stream) {
    char magic[kMagicLimit];
    if (!read_string_to_terminator(stream, false, magic, sizeof magic)) {
        ZELog(kZELogLevelError, "validate_stream", "Failed to read magic");
        return false;
    }
    if (strcmp(magic, kMagic) != 0) {
        ZELog(kZELogLevelError, "validate_stream", "Stream had invalid magic: %s", magic);
        return false;
    }
    return true;
}

static bool readVersion(DeltaManifestStream& stream, long& version) {
    char text[kVersionLimit];
    if (!read_string_to_terminator(stream, false, text, sizeof text)) {
        ZELog(kZELogLevelError, "validate_stream", "Failed to read version from manifest header");
        return false;
    }
    version = strtol(text, nullptr, 10);
    if (version < 1 || version > 3) {
        ZELog(kZELogLevelError, "validate_stream",
              "Manifest had invalid version: %ld; expected 1, 2, or 3", version);
        return false;
    }
    return true;
}

static bool validateSourceVersion(DeltaManifestStream& stream,
                                  const DeltaManifestExpectations& expected) {
    char version[kSourceVersionLimit];
    if (!read_string_to_terminator(stream, false, version, sizeof version)) {
        ZELog(kZELogLevelError, "validate_stream", "Failed to read manifest source version");
        return false;
    }
    std::string wanted;
    if (!expectedSourceVersion(expected, wanted))
        return false;
    // An exact text comparison, not a version ordering: "1.0 5" does not match "1.00 5".
    if (wanted != version) {
        ZELog(kZELogLevelError, "validate_stream",
              "Got manifest for version \"%s\", but expected version \"%s\"", version, wanted);
        return false;
    }
    return true;
}

static bool validateHash(DeltaManifestStream& stream, const char* expectedHash) {
    // Zeroed because the comparison below covers the whole buffer, including the bytes after the
    // terminator.
    char hash[kHashLimit] = {};
    if (!read_string_to_terminator(stream, false, hash, sizeof hash)) {
        ZELog(kZELogLevelError, "validate_stream", "Failed to read stream");
        return false;
    }
    if (!expectedHash) {
        ZELog(kZELogLevelError, "validate_stream", "expected_infoplisthash is NULL");
        return false;
    }
    char wanted[kHashLimit] = {};
    // Copies at most 65 bytes. An expected hash of 65 characters or more leaves no zero at the
    // end, so it cannot equal the line read, which has one.
    memcpy(wanted, expectedHash, strnlen(expectedHash, kHashLimit));
    if (memcmp(hash, wanted, kHashLimit) != 0) {
        ZELog(kZELogLevelError, "validate_stream", "compare of info plist hash failed");
        return false;
    }
    return true;
}

// The checks read from the stream as they go, so their order is the order of the header lines.
// Version 1 ends after the source version, version 2 adds the hash line, and version 3 adds the
// devices line after that. Running a check the version does not call for would swallow the first
// command.
bool validate_stream(DeltaManifestStream& stream, const DeltaManifestExpectations& expected) {
    long version = 0;
    if (!validateMagic(stream) || !readVersion(stream, version) ||
        !validateSourceVersion(stream, expected))
        return false;
    if (version >= 2 && !validateHash(stream, expected.infoPlistHash))
        return false;
    if (version == 3 && !validate_supported_devices(stream, expected.supportedDevices))
        return false;
    return true;
}

// Keeps empty parts, so "a  b" with two spaces gives "a", "" and "b". A line without spaces gives
// one part.
static std::vector<std::string> splitAtSpaces(std::string_view line) {
    std::vector<std::string> parts;
    for (;;) {
        size_t space = line.find(' ');
        parts.emplace_back(line.substr(0, space));
        if (space == std::string_view::npos)
            return parts;
        line.remove_prefix(space + 1);
    }
}

// The names in the first set that the second lacks, in sorted order, as a Value so that they can
// be logged.
static platform::Value missingFrom(const std::set<std::string>& from,
                                   const std::set<std::string>& in) {
    platform::Array missing;
    for (const std::string& name : from)
        if (!in.count(name))
            missing.emplace_back(name);
    return platform::Value(std::move(missing));
}

// Passes only if the manifest and the app name the same devices; order and duplicates do not
// matter. An empty line matches a null or empty expected list.
bool validate_supported_devices(DeltaManifestStream& stream,
                                const std::vector<std::string>* expected) {
    std::string line(kDevicesLimit, '\0');
    if (!read_string_to_terminator(stream, false, line.data(), kDevicesLimit)) {
        ZELog(kZELogLevelError, "validate_supported_devices",
              "Failed to read supported devices from stream");
        return false;
    }
    // The string was made at full buffer size, so it has to be cut at the terminator before
    // empty() means anything.
    line.resize(strlen(line.c_str()));
    bool noneExpected = !expected || expected->empty();
    if (line.empty()) {
        if (noneExpected)
            return true;
        ZELog(kZELogLevelError, "validate_supported_devices",
              "Existing app lists supported devices but there were none in the manifest");
        return false;
    }
    std::vector<std::string> listed = splitAtSpaces(line);
    if (listed.empty()) {
        ZELog(kZELogLevelError, "validate_supported_devices",
              "Failed to split patch supported devices string");
        return false;
    }
    std::set<std::string> patch(listed.begin(), listed.end());
    if (noneExpected) {
        platform::Value devices(platform::Array(listed.begin(), listed.end()));
        ZELog(kZELogLevelError, "validate_supported_devices",
              "Target app had no supported devices but patch did: %@", devices);
        return false;
    }
    std::set<std::string> wanted(expected->begin(), expected->end());
    // Compared both ways so that one run logs every difference: with A and B expected and "B C" in
    // the patch, A is reported here and C by the next line.
    platform::Value notInPatch = missingFrom(wanted, patch);
    platform::Value notExpected = missingFrom(patch, wanted);
    bool ok = true;
    if (!notInPatch.asArray().empty()) {
        ZELog(kZELogLevelError, "validate_supported_devices",
              "Expected supported devices had devices that were not in patch: %@", notInPatch);
        ok = false;
    }
    if (!notExpected.asArray().empty()) {
        ZELog(kZELogLevelError, "validate_supported_devices",
              "Patch listed devices that were not in expected supported devices: %@", notExpected);
        ok = false;
    }
    return ok;
}

// Reads the second argument of a '=' command and keeps it as text; the number is parsed only to
// check it.
static bool readTouchTime(DeltaManifestStream& stream, DeltaManifestCommand& command,
                          uint8_t byte) {
    const char* fn = "read_next_manifest_command";
    char* text = command.touchTime;
    // Needed because strlen runs below even when the read failed; the last byte is never
    // overwritten by a character, so the text stays terminated.
    memset(text, 0, kDeltaManifestTouchTimeLimit);
    int64_t value = 0;
    bool read = read_string_to_terminator(stream, true, text, kDeltaManifestTouchTimeLimit);
    const char* end = text + strlen(text);
    auto [stop, error] = std::from_chars(text, end, value);
    // The whole text has to be a number that fits 64 bits: an empty argument, "12a" and an
    // overflowing value are all refused.
    if (!read || error != std::errc() || stop != end) {
        ZELog(kZELogLevelError, fn, "Failed to read arg2 of command %hhu", byte);
        return false;
    }
    // Zero parses as a number but is refused as a time; a negative value passes.
    if (value == 0) {
        ZELog(kZELogLevelError, fn, "Invalid touch time \"%s\" found for path \"%s\"", text,
              command.path);
        return false;
    }
    return true;
}

// Reads a command byte, then a path up to a tab or newline, and for '=' a touch time after it. The
// bytes "=a/b", a tab, "1700" and a newline give the path "a/b" and the touch time "1700". For
// other commands touchTime is not written, so a reused struct still holds the previous one.
bool read_next_manifest_command(DeltaManifestStream& stream, DeltaManifestCommand& command) {
    const char* fn = "read_next_manifest_command";
    // Two bytes are the least a command can take, its letter and a terminator. The first test also
    // keeps the unsigned subtraction from wrapping around.
    if (stream.offset >= stream.length || stream.length - stream.offset < 2) {
        ZELog(kZELogLevelError, fn, "Expected to read %ld bytes but stream didn't have that many",
              1L);
        ZELog(kZELogLevelError, fn, "Failed to read command from manifest");
        return false;
    }
    uint8_t byte = stream.bytes[stream.offset++];
    if (std::find(std::begin(kCommands), std::end(kCommands), char(byte)) == std::end(kCommands)) {
        ZELog(kZELogLevelError, fn, "Stream had invalid command: %hhu", byte);
        return false;
    }
    command.command = char(byte);
    if (!read_string_to_terminator(stream, true, command.path, kDeltaManifestArgLimit)) {
        ZELog(kZELogLevelError, fn, "Failed to read arg1 of command %hhu", byte);
        return false;
    }
    if (command.command == '=' && !readTouchTime(stream, command, byte))
        return false;
    // The end marker is a command like the others and returns true, so callers have to look for
    // 'x' to stop. Only the first three characters of its argument are compared.
    if (command.command == 'x' && strncmp(command.path, "EOF", 3) != 0) {
        ZELog(kZELogLevelError, fn, "Got malformed EOF marker");
        return false;
    }
    return true;
}

// Returns an open descriptor that the caller must close, or -1 with nothing left open. O_NOFOLLOW
// makes the open fail if the last part of the path is a symbolic link.
static int openManifestFile(const char* path, off_t& size) {
    const char* fn = "open_delta_manifest";
    // Non-blocking, so a FIFO planted at the path cannot hold the caller.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ZELog(kZELogLevelError, fn, "Could not open %s: %s", path, strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ZELog(kZELogLevelError, fn, "Could not stat %s: %s", path, strerror(errno));
        close(fd);
        return -1;
    }
    // Checked before memory is reserved for the contents. A file of exactly the maximum size is
    // still accepted, and a negative size turns into a huge unsigned one and is refused.
    if (uint64_t(st.st_size) > kDeltaManifestMaxSize) {
        ZELog(kZELogLevelError, fn,
              "Manifest file at %s is too big (%lld); refusing to deal with it.", path,
              static_cast<long long>(st.st_size));
        close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}

// Returns null on any failure, with the reason logged. The descriptor is closed on each path once
// the bytes are read or given up, so the manifest does not depend on the file afterwards.
std::unique_ptr<DeltaManifest> open_delta_manifest(const char* path,
                                                   const DeltaManifestExpectations& expected) {
    const char* fn = "open_delta_manifest";
    off_t size = 0;
    int fd = openManifestFile(path, size);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<DeltaManifest> manifest(new (std::nothrow) DeltaManifest);
    if (!manifest) {
        close(fd);
        ZELog(kZELogLevelError, fn, "Failed to allocate command stream object");
        return nullptr;
    }
    // What a mapping would refuse: nothing to map.
    if (size == 0) {
        close(fd);
        ZELog(kZELogLevelError, fn, "Failed to map file at %s; error %s", path, strerror(EINVAL));
        return nullptr;
    }
    // The size comes from the file, so a failed allocation is reported as an open error instead of
    // being thrown at the caller.
    try {
        manifest->bytes_.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        close(fd);
        ZELog(kZELogLevelError, fn, "Failed to map file at %s; error %s", path, strerror(ENOMEM));
        return nullptr;
    }
    // Cleared so that a value found after the read can only come from the read.
    errno = 0;
    const bool read = platform::readExactly(fd, manifest->bytes_.data(), manifest->bytes_.size());
    // Saved before close, which may change errno. A file that ends early may set no error, and is
    // then reported as EIO.
    const int readError = errno ? errno : EIO;
    close(fd);
    if (!read) {
        ZELog(kZELogLevelError, fn, "Failed to read file at %s; error %s", path,
              strerror(readError));
        return nullptr;
    }
    // The stream points into bytes_, so the vector must not be resized from here on, and the
    // stream must not be used after the manifest is gone.
    manifest->stream_ = {manifest->bytes_.data(), uint64_t(size), 0};
    if (!validate_stream(manifest->stream_, expected)) {
        ZELog(kZELogLevelError, fn, "Invalid manifest file at %s", path);
        return nullptr;
    }
    return manifest;
}

} // namespace installhelper
