#include "platform/app/JXURL.h"

#include <cctype>

namespace platform::app {

namespace {

bool validScheme(const std::string& s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i] == '+' ? ' ' : s[i]);
        }
    }
    return out;
}

} // namespace

std::optional<JXURL> JXURL::URLWithString(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return std::nullopt;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !validScheme(text.substr(0, colon)))
        return std::nullopt;
    JXURL url;
    url.text_ = text;
    url.scheme_ = text.substr(0, colon);
    std::string rest = text.substr(colon + 1);
    if (size_t hash = rest.find('#'); hash != std::string::npos)
        rest.resize(hash);
    if (size_t q = rest.find('?'); q != std::string::npos) {
        url.query_ = rest.substr(q + 1);
        rest.resize(q);
    }
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        std::string authority =
            rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (size_t at = authority.rfind('@'); at != std::string::npos)
            authority.erase(0, at + 1);
        if (size_t port = authority.rfind(':'); port != std::string::npos)
            authority.resize(port);
        for (char& c : authority)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        url.host_ = authority;
        url.path_ = slash == std::string::npos ? "" : rest.substr(slash);
    } else {
        url.path_ = rest;
    }
    return url;
}

std::vector<std::pair<std::string, std::string>> JXURL::queryItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    while (start <= query_.size() && !query_.empty()) {
        size_t end = query_.find('&', start);
        if (end == std::string::npos)
            end = query_.size();
        const std::string item = query_.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            items.emplace_back(percentDecoded(item.substr(0, eq)),
                               eq == std::string::npos ? "" : percentDecoded(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return items;
}

std::optional<std::string> JXURL::valueForQueryItem(const std::string& name) const {
    for (auto& [n, v] : queryItems())
        if (n == name)
            return v;
    return std::nullopt;
}

} // namespace platform::app
