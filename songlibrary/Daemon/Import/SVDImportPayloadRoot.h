#pragma once

#include "platform/foundation/Value.h"
#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"

#include <cstdint>
#include <optional>
#include <string>

namespace songvaultd {

// Where the files an import request names may be read: regular files beneath the media root,
// reached without following a link. Anything else is not there.
class SVDImportPayloadRoot {
public:
    // Chapter listings are small; anything larger is not one.
    static constexpr uint64_t kChapterListingLimit = 1 << 20;

    // An empty root admits nothing.
    explicit SVDImportPayloadRoot(std::string mediaRoot);

    // A read-only descriptor of a regular file, or -1; the caller closes it.
    int openFile(const std::string& devicePath) const;
    // The file's bytes when it has at most limit of them.
    std::optional<platform::Data> readFile(const std::string& devicePath, uint64_t limit) const;
    // The device path of a "file:" URL, or none for any other URL.
    static std::optional<std::string> pathOfFileURL(const std::string& url);

private:
    std::optional<SVDMediaLibraryPath> root_;
};

} // namespace songvaultd
