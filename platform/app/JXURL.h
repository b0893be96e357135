#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::app {

// scheme://host/path?query#fragment, split as apps read it. Text that is no URL gives none;
// a URL without "//" has no host.
class JXURL {
public:
    static std::optional<JXURL> URLWithString(const std::string& text);

    const std::string& scheme() const { return scheme_; }
    // Lower-cased; empty when there is none.
    const std::string& host() const { return host_; }
    const std::string& path() const { return path_; }
    const std::string& query() const { return query_; }
    // Name and value of each item, percent-decoded, in order; a name alone has an empty value.
    std::vector<std::pair<std::string, std::string>> queryItems() const;
    std::optional<std::string> valueForQueryItem(const std::string& name) const;
    const std::string& absoluteString() const { return text_; }

private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string path_;
    std::string query_;
};

} // namespace platform::app
