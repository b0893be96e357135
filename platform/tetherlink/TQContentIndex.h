#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::tetherlink {

// The index file and the lock beside it, inside the index's folder.
inline constexpr const char* kTQContentIndexFileName = "ContentIndex.plist";
inline constexpr const char* kTQContentIndexLockFileName = ".ContentIndex.lock";
// An index file larger than this is refused unread.
inline constexpr size_t kTQContentIndexMaxFileSize = 4u << 20;

// The identifiers of the items waiting in one folder of an app's data container. The daemon
// adds what it stores and either side removes what has been read, so every change is a
// read-modify-write of the file under an exclusive lock on the side file, and the file is
// replaced whole. The file is a binary property list: an array of identifier strings.
// The container belongs to the app, so the folder is reached beneath the opened container
// without following any link, and the files are made with protection class C.
class TQContentIndex {
public:
    // The folder is relative to the container, made of plain names.
    TQContentIndex(std::string container, std::string relativeFolder);
    TQContentIndex(const TQContentIndex&) = delete;
    TQContentIndex& operator=(const TQContentIndex&) = delete;

    // The folder's path, for logs and look-ups.
    const std::string& containingFolder() const { return folder_; }

    // True when the identifier is in the index afterwards. An unreadable index file is
    // replaced by one that holds the new identifier alone.
    bool addContentIdentifier(const std::string& identifier);
    // True when the identifier was there and is gone now.
    bool removeContentIdentifier(const std::string& identifier);
    // What the file holds now, in the order added; empty when it is missing or unreadable.
    std::vector<std::string> contentIdentifiers() const;

    // The object is done with: later changes do nothing. The file stays.
    void invalidate();
    bool isValid() const { return valid_.load(); }

    // The file's contents; an error for anything but an array of strings (duplicates are
    // dropped).
    static Result<std::vector<std::string>> identifiersFromData(std::span<const uint8_t> bytes);
    static Result<Data> dataForIdentifiers(const std::vector<std::string>& identifiers);

private:
    // Under the exclusive lock: reads the index, lets `change` edit it, and writes it back
    // when `change` says so.
    bool update(const std::function<bool(std::vector<std::string>&, bool readable)>& change);

    std::string container_;
    std::string relative_;
    std::string folder_;
    std::atomic<bool> valid_{true};
};

} // namespace platform::tetherlink
