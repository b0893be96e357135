#pragma once

#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>

// Paths chosen by clients, checked against the container they must stay in, and the item a
// check approved, held open so that a link swapped in afterwards cannot redirect the act.
namespace crated {

// The real-path answers of the file manager. None returns an error; reasons are logged.
class QRVPathConfinement {
public:
    // realPathForURL:ifChildOfURL: the real path of child when, with every link resolved, it
    // lies inside base (or is base); null otherwise.
    static FileURL realPathForURL(const FileURL& child, const FileURL& base);

    // _realPathForURL:allowNonExistentPathComponents: with allow, a path whose tail does not
    // exist resolves through its longest existing prefix.
    static FileURL _realPathForURL(const FileURL& url, bool allowNonExistentPathComponents);
    // _realPathWhatExistsInPath:
    static FileURL _realPathWhatExistsInPath(const std::string& path);
    // _validateSymlink:withStartingDepth:andEndingDepth: false when the walk over the path's
    // components ever goes below the start depth (or there is no path).
    static bool _validateSymlink(const std::optional<std::string>& path, int32_t startDepth,
                                 int32_t* endDepth);
};

// An item inside a directory: its parent opened from the directory one component at a time,
// never following a link, and its name there. Acting through it reaches the item the check
// approved, or fails; it never reaches outside.
class QRVConfinedItem {
public:
    // realItem must be a real path strictly inside realBase (both from QRVPathConfinement).
    static std::optional<QRVConfinedItem> open(const FileURL& realBase, const FileURL& realItem,
                                               platform::Error* error);

    QRVConfinedItem(QRVConfinedItem&& other) noexcept;
    QRVConfinedItem& operator=(QRVConfinedItem&& other) noexcept;
    QRVConfinedItem(const QRVConfinedItem&) = delete;
    QRVConfinedItem& operator=(const QRVConfinedItem&) = delete;
    ~QRVConfinedItem();

    const std::string& name() const { return name_; }
    // A path that reaches the item through the open parent, whatever the components above it
    // become (for calls that take paths).
    FileURL urlThroughParent() const;

    // Renames the item onto the other item (a file there is replaced).
    bool moveTo(const QRVConfinedItem& destination, platform::Error* error) const;
    // Renames the item to a path the daemon owns (outside the checked directory).
    bool moveToURL(const FileURL& destination, platform::Error* error) const;

private:
    QRVConfinedItem(int parent, std::string name) : parent_(parent), name_(std::move(name)) {}

    int parent_ = -1;
    std::string name_;
};

} // namespace crated
