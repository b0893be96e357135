/*
 * Reads a plain subset of XML in one forward pass and reports elements and text to a sink. The
 * prolog comes first, then the root element with its content, then whatever trails it; pos_ moves
 * over the input while open_ holds the names of elements still open. Anything outside the subset,
 * malformed or merely unusual, makes scan return false without saying which. Events may have
 * reached the sink by then, so what it gathered counts only when scan returns true.
 */
#include "platform/foundation/XmlScanner.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform {

namespace {

// Deeper nesting, longer names and longer markup are left to the full parser and its limits.
constexpr size_t kMaxOpenElements = 256;
constexpr size_t kMaxNameBytes = 64;
// Applies to each quoted literal and each comment by itself, not to their sum.
constexpr size_t kMaxMarkupBytes = size_t(64) << 10;

// Bytes of text that need no further look: printable ASCII but '<', '&' and ']', tab, line feed.
constexpr std::array<bool, 256> kPlainText = [] {
    // Indexed by byte value. Entries from 0x80 up stay false, as does the carriage return, which
    // sends them to the slower checks in text(). 0x7F counts as plain, since XML permits it.
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c)
        t[size_t(c)] = c != '<' && c != '&' && c != ']';
    t['\t'] = t['\n'] = true;
    return t;
}();

// A carriage return is not space here, so a tag or prolog with CRLF line ends between its parts
// makes the scan return false.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// ASCII names only; others are the full parser's.
constexpr std::array<bool, 256> kNameStart = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return t;
}();
// The colon is left out, so in a:b the name stops after a, and the tag then fails because neither
// space nor a closing bracket follows.
constexpr std::array<bool, 256> kNameChar = [] {
    std::array<bool, 256> t = kNameStart;
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = true;
    t['.'] = t['-'] = true;
    return t;
}();

// The cast is needed because char may be signed, and a byte above 0x7F would then index before the
// table.
bool isNameStart(char c) { return kNameStart[uint8_t(c)]; }
bool isNameChar(char c) { return kNameChar[uint8_t(c)]; }

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the well-formed UTF-8 sequence at s[i] encoding a character XML allows; 0 if none.
size_t charLength(std::string_view s, size_t i) {
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    auto lead = uint8_t(s[i]);
    if (lead < 0x80)
        return isXmlChar(lead) ? 1 : 0;
    size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // i + extra is the index of the last byte, so it must be strictly below the size.
    if (extra == 0 || lead > 0xF4 || i + extra >= s.size())
        return 0;
    char32_t c = lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        auto b = uint8_t(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms fail the first test and surrogates the second: ED A0 80 decodes to 0xD800,
    // which isXmlChar refuses.
    return c >= kSmallest[extra] && isXmlChar(c) ? extra + 1 : 0;
}

// Valid characters only, up to end.
bool allChars(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = charLength(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Expects a valid code point; reference() checks with isXmlChar before calling. 0x20AC becomes E2
// 82 AC.
void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool isPublicIdChar(char c) {
    static constexpr std::string_view kPunctuation = "-'()+,./:=?;!*#@$_% \n";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kPunctuation.find(c) != std::string_view::npos;
}

} // namespace

bool XmlScanner::scan(std::string_view doc, XmlEventSink& sink) {
    return XmlScanner(doc, sink).run();
}

bool XmlScanner::run() {
    return prolog() && content() && epilog();
}

bool XmlScanner::skipSpace() {
    size_t start = pos_;
    while (!atEnd() && isSpace(s_[pos_]))
        ++pos_;
    return pos_ != start;
}

// Moves pos_ only on a match, so callers can try one word after another. The larger steps may
// return false with pos_ already moved, so their failure has to end the scan.
bool XmlScanner::literal(std::string_view word) {
    if (!at(word))
        return false;
    pos_ += word.size();
    return true;
}

bool XmlScanner::name(std::string_view& out) {
    size_t start = pos_;
    if (atEnd() || !isNameStart(s_[pos_]))
        return false;
    while (!atEnd() && isNameChar(s_[pos_]))
        ++pos_;
    out = s_.substr(start, pos_ - start);
    return out.size() <= kMaxNameBytes;
}

// A literal in quotes holding no markup and no references.
bool XmlScanner::quoted(std::string_view& value) {
    if (atEnd() || (s_[pos_] != '"' && s_[pos_] != '\''))
        return false;
    // Only the kind of quote that opened the literal closes it; the other kind may stand inside.
    size_t end = s_.find(s_[pos_], pos_ + 1);
    if (end == std::string_view::npos || end - pos_ > kMaxMarkupBytes)
        return false;
    value = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return value.find_first_of("<&") == std::string_view::npos && allChars(value);
}

// Only the forms that need nothing more than UTF-8: version 1.0, an optional UTF-8 encoding,
// an optional standalone flag.
bool XmlScanner::declaration() {
    std::string_view value;
    // Each call overwrites value, so the result has to be tested before the next one.
    auto eq = [&] {
        skipSpace();
        if (!literal("="))
            return false;
        skipSpace();
        return quoted(value);
    };
    if (!literal("<?xml") || !skipSpace() || !literal("version") || !eq() || value != "1.0")
        return false;
    bool spaced = skipSpace();
    // spaced remembers whether a separator came before the next word. Without one, only the
    // closing ?> can follow. The order is fixed too: encoding after standalone is refused.
    if (spaced && literal("encoding")) {
        if (!eq() || !equalsIgnoringCase(value, "UTF-8"))
            return false;
        spaced = skipSpace();
    }
    if (spaced && literal("standalone")) {
        if (!eq() || (value != "yes" && value != "no"))
            return false;
        skipSpace();
    }
    return literal("?>");
}

// A document type line naming an external subset, which nothing loads; an internal subset
// is the full parser's.
bool XmlScanner::doctype() {
    // Reused for the name and both identifiers. Nothing is kept, and the name is not compared with
    // the root element's.
    std::string_view value;
    if (!literal("<!DOCTYPE") || !skipSpace() || !name(value))
        return false;
    bool spaced = skipSpace();
    if (spaced && literal("PUBLIC")) {
        if (!skipSpace() || !quoted(value))
            return false;
        for (char c : value)
            if (!isPublicIdChar(c))
                return false;
        if (!skipSpace() || !quoted(value))
            return false;
        skipSpace();
    } else if (spaced && literal("SYSTEM")) {
        if (!skipSpace() || !quoted(value))
            return false;
        skipSpace();
    }
    return literal(">");
}

bool XmlScanner::comment() {
    if (!literal("<!--"))
        return false;
    // XML allows two hyphens in a comment only as part of its end, so the first pair found must be
    // followed by the closing bracket.
    size_t end = s_.find("--", pos_);
    if (end == std::string_view::npos || end - pos_ > kMaxMarkupBytes || !allChars(s_.substr(pos_, end - pos_)))
        return false;
    pos_ = end + 2;
    return literal(">");
}

bool XmlScanner::prolog() {
    if (at("<?xml") && !declaration())
        return false;
    bool sawDoctype = false;
    while (true) {
        skipSpace();
        if (at("<!--")) {
            if (!comment())
                return false;
        } else if (at("<!DOCTYPE") && !sawDoctype) {
            if (!doctype())
                return false;
            sawDoctype = true;
        } else {
            // content() builds on this: its first step is then a start tag, so endTag() never
            // meets an empty open_. A second document type line also lands here and is refused, as
            // ! starts no name.
            return pos_ + 1 < s_.size() && s_[pos_] == '<' && isNameStart(s_[pos_ + 1]);
        }
    }
}

bool XmlScanner::epilog() {
    while (true) {
        skipSpace();
        if (atEnd())
            return true;
        // Only comments and space may follow the root, so stray text or a second root fails here.
        if (!comment())
            return false;
    }
}

bool XmlScanner::content() {
    // The test comes last because open_ is still empty before the root. A self-closing root leaves
    // it empty and ends the loop after one turn. CDATA sections and processing instructions fall
    // through to startTag(), where name() rejects them.
    do {
        if (atEnd())
            return false;
        bool ok = false;
        if (s_[pos_] != '<')
            ok = text();
        else if (at("</"))
            ok = endTag();
        else if (at("<!--"))
            ok = comment();
        else
            ok = startTag();
        if (!ok)
            return false;
    } while (!open_.empty());
    // text() and endTag() do not ask the sink whether it failed, so a failure in the closing
    // events is caught here.
    return !sink_.failed();
}

// Checks the attribute and drops it; the sink is not told. Refusing keys that begin with xml rules
// out namespace declarations.
bool XmlScanner::attribute() {
    std::string_view key;
    std::string_view value;
    if (!name(key) || key.starts_with("xml"))
        return false;
    skipSpace();
    if (!literal("="))
        return false;
    skipSpace();
    return quoted(value);
}

bool XmlScanner::startTag() {
    std::string_view element;
    ++pos_;
    // Counts the elements already open, so 256 may be nested and one more is refused, even if
    // self-closing.
    if (!name(element) || open_.size() >= kMaxOpenElements)
        return false;
    bool spaced = skipSpace();
    // One attribute at most: a repeated one would be an error to find.
    if (spaced && !atEnd() && isNameStart(s_[pos_])) {
        if (!attribute())
            return false;
        skipSpace();
    }
    bool empty = literal("/>");
    if (!empty && !literal(">"))
        return false;
    // A self-closing element sends both events at once and never enters open_, so the sink still
    // sees a balanced pair.
    sink_.startElement(element);
    if (empty)
        sink_.endElement();
    else
        open_.push_back(element);
    return !sink_.failed();
}

bool XmlScanner::endTag() {
    std::string_view element;
    pos_ += 2;
    // Comparing with the innermost open name is what enforces proper nesting.
    if (!name(element) || !sameText(element, open_.back()))
        return false;
    skipSpace();
    if (!literal(">"))
        return false;
    open_.pop_back();
    sink_.endElement();
    return true;
}

// "&name;" of the five predefined entities or a character reference, resolved into out.
bool XmlScanner::reference(std::string& out) {
    constexpr size_t kLongestReference = 12;
    // Cutting the view 12 bytes from the ampersand keeps a stray one from searching the rest of
    // the document. A reference to U+10FFFF takes 10 bytes in hex, so it fits.
    size_t end = s_.substr(0, pos_ + kLongestReference).find(';', pos_);
    if (end == std::string_view::npos)
        return false;
    std::string_view ref = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    static constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kPredefined)
        if (ref == entity) {
            out += c;
            return true;
        }
    if (ref.size() < 2 || ref[0] != '#')
        return false;
    bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    // Seven digits are enough for the largest character, 1114111 in decimal, and even FFFFFFF in
    // hex fits 32 bits, so the sum below cannot wrap.
    if (digits.empty() || digits.size() > 7)
        return false;
    char32_t c = 0;
    for (char d : digits) {
        int v = d >= '0' && d <= '9' ? d - '0'
                : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                              : -1;
        if (v < 0)
            return false;
        c = c * (hex ? 16 : 10) + char32_t(v);
    }
    // The digits may still name something XML forbids, such as 0 or a surrogate. #x2C gives 2,
    // then 2 * 16 + 12 = 44, a comma, and passes.
    if (!isXmlChar(c))
        return false;
    appendUtf8(c, out);
    return true;
}

// A run of text up to the next markup, handed on in pieces between references.
bool XmlScanner::text() {
    // Start of the text not yet handed on; it moves only past a reference, so plain runs reach the
    // sink as views of the input without copying.
    size_t piece = pos_;
    std::string resolved;
    while (!atEnd()) {
        char c = s_[pos_];
        if (kPlainText[uint8_t(c)]) {
            ++pos_;
            continue;
        }
        if (c == '<')
            break;
        // A lone ] is ordinary text, but XML forbids the sequence ]]> in content.
        if (c == ']') {
            if (at("]]>"))
                return false;
            ++pos_;
            continue;
        }
        if (c == '&') {
            // Sent before the reference is resolved, to keep the order. It is empty when the run
            // starts with a reference or two of them touch.
            sink_.characters(s_.substr(piece, pos_ - piece));
            resolved.clear();
            if (!reference(resolved))
                return false;
            // This view points into resolved, which the next reference overwrites, so it holds
            // good only during the call.
            sink_.characters(resolved);
            piece = pos_;
            continue;
        }
        // Carriage returns would need line-end normalisation; controls are errors.
        if (uint8_t(c) < 0x80)
            return false;
        size_t n = charLength(s_, pos_);
        if (n == 0)
            return false;
        pos_ += n;
    }
    // Hands on the tail after the last reference: a, an escaped ampersand and b reach the sink as
    // three calls.
    if (pos_ > piece)
        sink_.characters(s_.substr(piece, pos_ - piece));
    return true;
}

} // namespace platform
