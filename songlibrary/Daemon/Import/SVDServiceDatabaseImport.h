#pragma once

#include "platform/medialib/SV3DatabaseImport.h"

#include <memory>
#include <string>

namespace platform::medialib {
class SV3Tunestack;
}

namespace songvaultd {

class SVDClient;
class SVDSongvaultWriter;

// A client's import request as the daemon runs it: the request's fields, and the library,
// the writer and the client it is run for.
class SVDServiceDatabaseImport : public platform::medialib::SV3DatabaseImport {
public:
    static std::shared_ptr<SVDServiceDatabaseImport>
    initWithDatabaseImport(const platform::medialib::SV3DatabaseImport& request,
                           std::shared_ptr<platform::medialib::SV3Tunestack> library,
                           SVDSongvaultWriter* writer, std::shared_ptr<SVDClient> client);

    const std::shared_ptr<platform::medialib::SV3Tunestack>& library() const { return library_; }
    // Owned by the service, which outlives every import.
    SVDSongvaultWriter* writer() const { return writer_; }
    const std::shared_ptr<SVDClient>& client() const { return client_; }
    // The device folder whose files the request may name; empty when it may name none.
    const std::string& mediaRoot() const { return mediaRoot_; }
    void setMediaRoot(std::string root) { mediaRoot_ = std::move(root); }

private:
    SVDServiceDatabaseImport() = default;

    std::shared_ptr<platform::medialib::SV3Tunestack> library_;
    SVDSongvaultWriter* writer_ = nullptr;
    std::shared_ptr<SVDClient> client_;
    std::string mediaRoot_;
};

} // namespace songvaultd
