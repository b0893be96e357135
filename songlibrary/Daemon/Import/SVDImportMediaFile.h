#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace songvaultd {

// A file a client names for an import, read only when it lies beneath the media root and is
// reached without a link: a regular file, opened without blocking. Anything else is absent.
class SVDImportMediaFile {
public:
    // The file's bytes; none (with the reason) for a path outside the media root, a link on
    // the way, no such file, or anything but a regular file.
    static std::optional<platform::Data> read(const std::string& devicePath, std::string* reason);
    // The names in a folder beneath the media root, reached without a link; none (with the
    // reason) when it cannot be.
    static std::optional<std::vector<std::string>> list(const std::string& devicePath,
                                                        std::string* reason);
    // Whether anything, a link included, has the name beneath the media root.
    static bool exists(const std::string& devicePath);
};

} // namespace songvaultd
