#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace phone {

// The phone CLI's command line: the command, the values of its options (a repeated option
// keeps every value) and its flags.
struct PhoneOptions {
    std::string command;
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, bool> flags;

    std::string get(const std::string& key, const std::string& otherwise = {}) const {
        auto it = values.find(key);
        return it == values.end() || it->second.empty() ? otherwise : it->second.front();
    }
    std::vector<std::string> all(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::vector<std::string>{} : it->second;
    }
    bool has(const std::string& key) const {
        auto flag = flags.find(key);
        auto value = values.find(key);
        return (flag != flags.end() && flag->second) ||
               (value != values.end() && !value->second.empty());
    }

    // Parses the arguments after the program's name into `into`. The exit status when the
    // phone stops here (help, version, a refused command line, a root that is not a restored
    // device), after saying why on `out` or `err`; nothing when the command is to run.
    static std::optional<int> parse(const std::vector<std::string>& args, PhoneOptions& into,
                                    std::ostream& out, std::ostream& err);
};

} // namespace phone
