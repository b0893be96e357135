#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"

namespace songvaultd {

std::shared_ptr<SVDServiceDatabaseImport> SVDServiceDatabaseImport::initWithDatabaseImport(
    const platform::medialib::SV3DatabaseImport& request,
    std::shared_ptr<platform::medialib::SV3Tunestack> library, SVDSongvaultWriter* writer,
    std::shared_ptr<SVDClient> client) {
    auto import = std::shared_ptr<SVDServiceDatabaseImport>(new SVDServiceDatabaseImport());
    request.copyInto(*import);
    import->library_ = std::move(library);
    import->writer_ = writer;
    import->client_ = std::move(client);
    return import;
}

} // namespace songvaultd
