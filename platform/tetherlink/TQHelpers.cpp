#include "platform/tetherlink/TQHelpers.h"

#include "platform/foundation/PropertyList.h"
#include "platform/sandboxtoken/SandboxExtension.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

namespace platform::tetherlink {

namespace {

constexpr std::string_view kComplicationPrefix = "complication-";

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string compact(const Value& value);

std::string compactArray(const Array& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + compact(items[i]);
    return out + "]";
}

std::string compactDictionary(const Dictionary& entries) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : entries) {
        out += (first ? "" : ", ") + oneLine(key) + ": " + compact(value);
        first = false;
    }
    return out + "}";
}

std::string compact(const Value& value) {
    if (value.isString())
        return oneLine(value.asString());
    if (value.isArray())
        return compactArray(value.asArray());
    if (value.isDictionary())
        return compactDictionary(value.asDictionary());
    if (value.isNull())
        return "(null)";
    return oneLine(value.description());
}

template <class C> std::string compactStrings(const C& strings) {
    Array items;
    for (const std::string& s : strings)
        items.push_back(Value(s));
    return compactArray(items);
}

} // namespace

std::string TQComplicationIdentifierFromTransferIdentifier(const std::string& transferIdentifier) {
    return std::string(kComplicationPrefix) + transferIdentifier;
}

std::optional<std::string> TQTransferIdentifierFromComplicationIdentifier(const std::string& identifier) {
    if (identifier.size() <= kComplicationPrefix.size() ||
        std::string_view(identifier).substr(0, kComplicationPrefix.size()) != kComplicationPrefix)
        return std::nullopt;
    return identifier.substr(kComplicationPrefix.size());
}

std::string TQCompactStringFromCollection(const Value& collection) {
    return compact(collection);
}

std::string TQCompactStringFromCollection(const std::set<std::string>& collection) {
    return compactStrings(collection);
}

std::string TQCompactStringFromCollection(const std::vector<std::string>& collection) {
    return compactStrings(collection);
}

Result<Data> TQDataFromUserInfo(const Dictionary& userInfo) {
    return writeBinaryPropertyList(Value(userInfo));
}

Result<Dictionary> TQUserInfoFromData(std::span<const uint8_t> data) {
    auto value = readPropertyList(data);
    if (!value)
        return value.error();
    if (!value->isDictionary())
        return Error::withDescription(kPropertyListErrorDomain, 3840, "user info is not a dictionary");
    return std::move(value->asDictionary());
}

int64_t TQCheckFileAndConsumeSandboxTokenForProcessID(const std::string& fileURL,
                                                      const std::string& token, pid_t pid) {
    struct stat st {};
    if (fileURL.empty() || fileURL.front() != '/' || lstat(fileURL.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return 0;
    return sandboxtoken::SandboxExtension::consumeFileToken(fileURL, token, pid);
}

int64_t TQOpenFileAndConsumeSandboxTokenForProcessID(const std::string& fileURL,
                                                     const std::string& token, pid_t pid,
                                                     FileDescriptor* file) {
    if (fileURL.empty() || fileURL.front() != '/')
        return 0;
    FileDescriptor opened(::open(fileURL.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!opened.valid() || fstat(opened.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const int64_t handle = sandboxtoken::SandboxExtension::consumeFileTokenForDescriptor(
        opened.get(), fileURL, token, pid);
    if (handle >= 1)
        *file = std::move(opened);
    return handle;
}

bool TQReleaseSandboxExtension(int64_t handle) {
    return sandboxtoken::SandboxExtension::release(handle);
}

} // namespace platform::tetherlink
