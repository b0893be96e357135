#pragma once

#include "platform/extractor/EntryPolicy.h"
#include "platform/foundation/Error.h"

#include <set>
#include <string>

struct archive;
struct archive_entry;

namespace platform::mediaservices {

// Reads a ZIP archive into a destination folder, entry by entry, through the extractor's
// entry policy; links and repeated names are refused as well.
class ZipExtractor {
public:
    // `root`: the destination with its links resolved; `rootFd` a descriptor of it.
    ZipExtractor(std::string root, int rootFd);

    bool extract(const std::string& archivePath, Error* error);

private:
    bool extractEntry(archive* in, archive* out, archive_entry* entry, Error* error);
    bool refuse(archive_entry* entry, Error* error);
    static bool copyData(archive* in, archive* out, Error* error);

    extractor::EntryPolicy policy_;
    std::set<std::string> seen_;
};

} // namespace platform::mediaservices
