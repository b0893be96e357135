#pragma once

#include "platform/foundation/Value.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform::tube {
class Connection;
}

namespace skyshot {

// The video steps of skyshot, each followed by its arguments and options:
//   poster INPUT MAXIMUM_PIXELS DESTINATION
//   transcode INPUT DESTINATION [adjust.KEY=TYPE:VALUE …] [KEY=TYPE:VALUE …] [+cancel] [+progress]
//   singlepass INPUT DESTINATION [KEY=TYPE:VALUE …] [+cancel] [+progress]
//   gif INPUT DESTINATION [+cancel] [+progress]
// One answer line each: "poster DEST", "transcoded DEST", "exported DEST", "gif DEST", or
// "error DOMAIN CODE DESCRIPTION (URL) [underlying DOMAIN CODE]". +cancel cancels the
// returned progress as soon as the service's counts arrive; +progress adds, once the progress
// has ended, "progress COMPLETED/TOTAL rising|fell[ cancelled]" as this side saw it.
class SkyshotVideoRequests {
public:
    SkyshotVideoRequests(std::shared_ptr<platform::tube::Connection> connection, std::FILE* out)
        : connection_(std::move(connection)), out_(out) {}

    static bool handles(const std::string& step);
    // The index of the next step, or `at` for a malformed one.
    size_t run(const std::vector<std::string>& steps, size_t at);

private:
    struct Request;
    size_t poster(const std::vector<std::string>& steps, size_t at);
    void followAndPrint(const Request& request);

    std::shared_ptr<platform::tube::Connection> connection_;
    std::FILE* out_;
};

} // namespace skyshot
