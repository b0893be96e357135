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

// Requests to the photo derivative service on one connection, one line printed per answer:
//   status | terminate | resize INPUT DESTINATION [KEY=TYPE:VALUE …]
//   photo URL WIDTH HEIGHT | clip URL WIDTH HEIGHT SECONDS | size URL
//                                           (made and measured by skyshot itself)
//   the video steps of SkyshotVideoRequests
// with TYPE one of int, uint, double, bool, str. An answer: "status 1", "resized DEST", or
// "error DOMAIN CODE DESCRIPTION"; a call that could not complete: "failed WHY".
class SkyshotClient {
public:
    explicit SkyshotClient(std::FILE* out);
    ~SkyshotClient();
    // The exit code: 0 when every step was sent and answered, 2 for a malformed step.
    int run(const std::vector<std::string>& steps);

    static std::string hostPathOfURL(const std::string& url);
    static bool parseOption(const std::string& text, platform::Dictionary& options);

private:
    size_t resize(const std::vector<std::string>& steps, size_t at);

    std::FILE* out_;
    std::shared_ptr<platform::tube::Connection> connection_;
};

} // namespace skyshot
