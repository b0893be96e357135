#include "platform/app/JXBundle.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform::app {

namespace {

// A table larger than this is no strings table.
constexpr size_t kLargestTable = 4 << 20;

class StringsReader {
public:
    explicit StringsReader(const std::string& t) : t_(t) {}

    std::optional<std::map<std::string, std::string>> read() {
        std::map<std::string, std::string> entries;
        for (skip(); i_ < t_.size(); skip()) {
            auto key = quoted();
            skip();
            if (!key || !take('='))
                return std::nullopt;
            skip();
            auto value = quoted();
            skip();
            if (!value || !take(';'))
                return std::nullopt;
            entries[*key] = *value;
        }
        if (broken_)
            return std::nullopt;
        return entries;
    }

private:
    bool take(char c) {
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // Blanks and comments.
    void skip() {
        while (i_ < t_.size()) {
            if (isspace(static_cast<unsigned char>(t_[i_]))) {
                ++i_;
            } else if (t_.compare(i_, 2, "//") == 0) {
                i_ = t_.find('\n', i_);
                if (i_ == std::string::npos)
                    i_ = t_.size();
            } else if (t_.compare(i_, 2, "/*") == 0) {
                const size_t end = t_.find("*/", i_ + 2);
                i_ = end == std::string::npos ? t_.size() + 1 : end + 2;
                if (i_ > t_.size()) {
                    broken_ = true;
                    i_ = t_.size();
                }
            } else {
                return;
            }
        }
    }

    std::optional<std::string> quoted() {
        if (broken_ || !take('"'))
            return std::nullopt;
        std::string out;
        while (i_ < t_.size()) {
            const char c = t_[i_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (i_ >= t_.size())
                return std::nullopt;
            const char e = t_[i_++];
            out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        }
        return std::nullopt;
    }

    const std::string& t_;
    size_t i_ = 0;
    bool broken_ = false;
};

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kLargestTable)
            return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<std::map<std::string, std::string>> JXBundle::parseStrings(const std::string& text) {
    return StringsReader(text).read();
}

std::string JXBundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return "";
    const std::string file = type.empty() ? name : name + "." + type;
    for (const std::string& dir : {path_ + "/en.lproj/", path_ + "/"})
        if (::access((dir + file).c_str(), R_OK) == 0)
            return dir + file;
    return "";
}

const std::map<std::string, std::string>* JXBundle::table(const std::string& name) const {
    std::lock_guard lock(tablesMutex_);
    auto it = tables_.find(name);
    if (it == tables_.end()) {
        std::optional<std::map<std::string, std::string>> entries;
        if (auto path = pathForResource(name, "strings"); !path.empty())
            if (auto text = readFile(path))
                entries = parseStrings(*text);
        it = tables_.emplace(name, std::move(entries)).first;
    }
    return it->second ? &*it->second : nullptr;
}

std::string JXBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                            const std::string& tableName) const {
    if (const auto* t = table(tableName.empty() ? "Localizable" : tableName))
        if (auto found = t->find(key); found != t->end())
            return found->second;
    return value.empty() ? key : value;
}

} // namespace platform::app
