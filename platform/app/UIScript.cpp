/*
 * Turns the text of a UI script into commands, line by line: the first word picks the verb from a
 * table, and the other words are checked against what that verb takes. A line that fails yields a
 * message instead of a command, and parsing goes on with the next. No app is touched here, so
 * class paths and URLs pass through as plain words.
 */
#include "platform/app/UIScript.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace platform::app {

namespace {

struct VerbRow {
    const char* name;
    UIScript::Verb verb;
};

constexpr VerbRow kVerbs[] = {
    {"tap", UIScript::Verb::Tap},
    {"hold", UIScript::Verb::Hold},
    {"swipe", UIScript::Verb::Swipe},
    {"crown", UIScript::Verb::Crown},
    {"statusbar", UIScript::Verb::StatusBar},
    {"forcepress", UIScript::Verb::ForcePress},
    {"background", UIScript::Verb::Background},
    {"foreground", UIScript::Verb::Foreground},
    {"url", UIScript::Verb::URL},
    {"snapshot", UIScript::Verb::Snapshot},
    {"test", UIScript::Verb::Test},
    {"wait", UIScript::Verb::Wait},
    {"shot", UIScript::Verb::Shot},
};

// Far beyond any screen or wait, yet safe to turn into a duration.
constexpr double kLargestNumber = 1e6;

// Takes the whole word or nothing: "12px" stops strtod before the end and is refused. strtod also
// accepts "inf" and "nan", hence the test for a finite value.
std::optional<double> number(const std::string& word) {
    if (word.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > kLargestNumber)
        return std::nullopt;
    return v;
}

bool allNumbers(const std::vector<std::string>& words, std::vector<double>& out) {
    for (const auto& w : words) {
        auto v = number(w);
        if (!v)
            return false;
        out.push_back(*v);
    }
    return true;
}

// No slash passes and a leading dot is refused, so ".." fails while "home-2.dark" is fine. The
// cast is needed because isalnum is undefined for negative char values.
bool validShotName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

} // namespace

// A hold on a class path keeps only its length, as "hold WUButton 2" gives {2}, so fewer than two
// numbers means no point. For a swipe this is the start.
std::optional<ui::Point> UIScript::Command::point() const {
    if (numbers.size() < 2)
        return std::nullopt;
    return ui::Point{numbers[0], numbers[1]};
}

std::optional<UIScript::Command> UIScript::parseLine(const std::string& line, int lineNumber,
                                                     std::string& error) {
    std::istringstream in(line);
    std::string verbWord;
    in >> verbWord;
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    const VerbRow* row = nullptr;
    for (const auto& r : kVerbs)
        if (verbWord == r.name)
            row = &r;
    if (!row) {
        error = "unknown verb \"" + verbWord + "\"";
        return std::nullopt;
    }
    Command c{row->verb, lineNumber, {}, {}};
    // The message is copied into error at once, so usage may point into a temporary, as in the
    // default case.
    auto fail = [&](const char* usage) {
        error = std::string("expected ") + usage;
        return std::nullopt;
    };
    switch (row->verb) {
    case Verb::Tap:
    case Verb::Hold: {
        const bool hold = row->verb == Verb::Hold;
        const size_t most = hold ? 1 : 0; // a hold may say how long
        const char* usage = hold ? "hold <class path or x y> [seconds]" : "tap <class path or x y>";
        // Two leading numbers mean a point: "hold 10 20 1.5" gives {10, 20, 1.5} and no target,
        // while "hold WUButton 1.5" gives the target and {1.5}.
        if (words.size() >= 2 && number(words[0]) && number(words[1])) {
            if (words.size() > 2 + most || !allNumbers(words, c.numbers))
                return fail(usage);
        } else if (!words.empty() && words.size() <= 1 + most && !number(words[0])) {
            c.target = words[0];
            if (!allNumbers({words.begin() + 1, words.end()}, c.numbers))
                return fail(usage);
        } else {
            return fail(usage);
        }
        // The length is the third number after a point but the first after a class path. "hold 10
        // -5" has only two, so -5 is a coordinate and may be negative.
        const size_t given = c.target.empty() ? 3 : 1;
        if (c.numbers.size() == given && c.numbers.back() < 0)
            return fail("a hold of no negative length");
        return c;
    }
    case Verb::Swipe:
        if (words.size() != 4 || !allNumbers(words, c.numbers))
            return fail("swipe <x1> <y1> <x2> <y2>");
        return c;
    case Verb::Crown:
        if (words.size() != 1 || !allNumbers(words, c.numbers))
            return fail("crown <revolutions>");
        return c;
    case Verb::Wait:
        if (words.size() != 1 || !allNumbers(words, c.numbers) || c.numbers[0] < 0)
            return fail("wait <seconds>, not negative");
        return c;
    case Verb::ForcePress:
        // The item is an index: "2" passes, "-1" and "2.5" do not.
        if (words.size() > 1 || !allNumbers(words, c.numbers) ||
            (!c.numbers.empty() && (c.numbers[0] < 0 || c.numbers[0] != std::floor(c.numbers[0]))))
            return fail("forcepress [item number]");
        return c;
    case Verb::URL:
    case Verb::Test:
        if (words.size() != 1)
            return fail(row->verb == Verb::URL ? "url <url>" : "test <name>");
        c.target = words[0];
        return c;
    case Verb::Shot:
        if (words.size() != 1 || !validShotName(words[0]))
            return fail("shot <name> of letters, digits, '-', '_' and '.'");
        c.target = words[0];
        return c;
    default:
        if (!words.empty())
            return fail((std::string(row->name) + " alone").c_str());
        return c;
    }
}

UIScript UIScript::parse(const std::string& text) {
    UIScript script;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank and comment lines count too, so reported numbers match the script as an editor
        // shows it.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only a # that starts the line makes a comment: in "tap WUButton # go" it is one more
        // word, and the line is refused.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string error;
        if (auto c = parseLine(line, number, error))
            script.commands_.push_back(std::move(*c));
        else
            script.errors_.push_back({number, error});
    }
    return script;
}

} // namespace platform::app
