#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text as the scenario's steps read it from programs and files, and write it for people.
namespace watch::demo {

// The text of a file, empty when it cannot be read.
std::string fileText(const std::string& hostPath);
// The lines of a text.
std::vector<std::string> linesOf(const std::string& text);
// The first line of a text, empty for none.
std::string firstLine(const std::string& text);
// The lines of a text that contain `needle`.
std::vector<std::string> linesWith(const std::string& text, std::string_view needle);
// The text with each UUID cut to its first block ("3E0F2A64…"), for lines people read.
std::string abridged(const std::string& text);

// "a, b and c".
std::string listed(const std::vector<std::string>& items);

// "a, b, c" with the separator.
std::string joined(const std::vector<std::string>& items, std::string_view separator = ", ");
// The part of a name after its last dot ("com.velbin.hopd" → "hopd").
std::string lastPart(const std::string& name);
// How wide the text shows: its UTF-8 characters ("…" is one).
size_t widthOf(const std::string& text);
// The line broken between words to the width, each following line indented under the first
// one's text (under the text of a numbered "4. " line); it ends with a newline.
std::string wrapped(const std::string& line, size_t width);
// An argument as a shell would take it back: bare, quoted, or with its bytes escaped.
std::string shellQuoted(const std::string& arg);

} // namespace watch::demo
