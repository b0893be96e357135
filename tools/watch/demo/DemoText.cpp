/*
 * Turns files and program output into lines the steps can search, and shapes text for people to
 * read. The functions work from their arguments alone; fileText() gives an empty text for an
 * unreadable file, which linesOf() turns into no lines.
 */
#include "tools/watch/demo/DemoText.h"

#include "platform/foundation/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>

namespace watch::demo {

std::string fileText(const std::string& hostPath) {
    auto text = platform::readFile(hostPath);
    return text ? *text : std::string();
}

// A final newline adds no empty line, but blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (at < text.size())
        lines.push_back(text.substr(at));
    return lines;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> linesWith(const std::string& text, std::string_view needle) {
    std::vector<std::string> out;
    for (auto& line : linesOf(text))
        if (line.find(needle) != std::string::npos)
            out.push_back(std::move(line));
    return out;
}

std::string abridged(const std::string& text) {
    static const std::regex uuid("([0-9A-Fa-f]{8})-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                                 "[0-9A-Fa-f]{12}");
    return std::regex_replace(text, uuid, "$1…");
}

std::string listed(const std::vector<std::string>& items) {
    std::string text;
    // The first item is tested for before the last, so a single item gets no " and ".
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : std::string(separator)) + item;
    return text;
}

std::string lastPart(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

size_t widthOf(const std::string& text) {
    size_t width = 0;
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continue a
    // character: "…" is E2 80 A6 and counts once.
    for (unsigned char c : text)
        width += (c & 0xC0) != 0x80;
    return width;
}

std::string wrapped(const std::string& line, size_t width) {
    const size_t first = line.find_first_not_of(' ');
    const size_t indent = first == std::string::npos ? 0 : first;
    const bool numbered = line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                          line[1] == '.' && line[2] == ' ';
    const std::string continuation(numbered ? 3 : indent + 2, ' ');
    std::string out, rest = line;
    while (widthOf(rest) > width) {
        // The last space that leaves the line within the width.
        size_t cut = std::string::npos;
        // The search starts behind the indent, so a cut never falls inside it and each round
        // leaves a shorter rest; otherwise the loop might not end.
        for (size_t at = rest.find(' ', continuation.size()); at != std::string::npos;
             at = rest.find(' ', at + 1)) {
            if (widthOf(rest.substr(0, at)) > width)
                break;
            cut = at;
        }
        // No space fits within the width, so the rest goes out unbroken.
        if (cut == std::string::npos)
            break;
        out += rest.substr(0, cut) + "\n";
        rest = continuation + rest.substr(cut + 1);
    }
    return out + rest + "\n";
}

std::string shellQuoted(const std::string& arg) {
    const bool binary = std::any_of(arg.begin(), arg.end(), [](char c) {
        // The cast keeps UTF-8 bytes, negative where char is signed, from passing as control
        // characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (binary) {
        std::string out = "$'";
        for (unsigned char c : arg) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += c < 0x20 || c == 0x7f || c == '\'' || c == '\\' ? std::string(escaped)
                                                                   : std::string(1, char(c));
        }
        return out + "'";
    }
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\"'$\\*?;&|<>()") == std::string::npos)
        return arg;
    std::string out = "'";
    // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: it's becomes 'it'\''s'.
    for (char c : arg)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace watch::demo
