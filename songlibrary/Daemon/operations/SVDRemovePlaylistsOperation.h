#pragma once

#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

#include <vector>

namespace songvaultd {

// Type 7: removes a track source from the given containers (all when none are given), then
// the remote containers left without any remote identity; source 0 deletes them outright.
// Its failures are in its result and its log only.
class SVDRemovePlaylistsOperation final : public SVDDatabaseOperation {
public:
    SVDRemovePlaylistsOperation(LibraryPtr library, SVDSongvaultWriter* writer)
        : SVDDatabaseOperation(std::move(library), writer) {}
    uint32_t type() const override { return 7; }

protected:
    bool verifyAttributes(platform::Error* error) override;
    void run(platform::medialib::SV3DatabaseConnection& connection) override;
    const char* className() const override { return "SVDRemovePlaylistsOperation"; }

private:
    bool removeSource(int source, const std::vector<int64_t>& containers,
                      platform::medialib::SV3DatabaseConnection& connection);
    bool removeSourcelessRemoteContainers(platform::medialib::SV3DatabaseConnection& connection);
};

} // namespace songvaultd
