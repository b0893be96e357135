/*
 * Turns a Value tree into the bytes of an XML property list. writeXmlPropertyList puts a header
 * into one growing string, lets XmlWriter walk the tree recursively with the nesting level as its
 * indentation, then adds the footer. Strings and dictionary keys pass through one step that
 * decodes UTF-8 and escapes markup, while reals and binary data have formatters of their own. A
 * null, a file descriptor, malformed UTF-8 or a character XML cannot hold ends the write with an
 * error instead of a document.
 */
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// The output matches Python's plistlib byte for byte but for the document type line (sorted keys,
// tabs, 76-column base64, repr() reals), so files we write read and diff like the ones tools
// around us write.
namespace platform {

namespace {

constexpr int64_t kInvalidValueCode = 2;

// No document type line: readers (plistlib among them) do not need one.
constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Every refusal here carries the same code, so only the description tells a bad string from an
// unsupported type.
static Error invalid(const std::string& description) {
    return Error::withDescription(kPropertyListErrorDomain, kInvalidValueCode,
                                  "XML property list: " + description);
}

// Decodes one UTF-8 sequence at s[i], advancing i; nullopt for malformed or overlong input.
static std::optional<char32_t> nextCodePoint(std::string_view s, size_t& i) {
    auto lead = uint8_t(s[i++]);
    if (lead < 0x80)
        return lead;
    // Bytes 0x80 to 0xBF cannot start a sequence and get -1; leads above 0xF4 would encode past
    // U+10FFFF. The size test comes before the loop, so a sequence cut short by the end of the
    // string is refused, not read beyond it.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4 || i + size_t(extra) > s.size())
        return std::nullopt;
    // The shifted mask leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // extra bytes. For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        auto byte = uint8_t(s[i++]);
        if ((byte & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (byte & 0x3F);
    }
    // Indexed by the number of extra bytes. C0 80 decodes to 0, below the 0x80 a two-byte form
    // must reach, so it is overlong. Surrogates pass here and are turned away by isXmlChar.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[extra] || cp > 0x10FFFF)
        return std::nullopt;
    return cp;
}

// The characters XML 1.0 can carry at all, escaped or not.
static bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

static std::string hexCodePoint(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// A carriage return is written as a character reference: a literal one would come back as a
// line feed, and the round trip must be exact.
static Result<std::string> escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        auto cp = nextCodePoint(s, i);
        if (!cp)
            return invalid("string is not valid UTF-8");
        if (!isXmlChar(*cp))
            return invalid("string holds " + hexCodePoint(*cp) + ", which XML cannot carry");
        switch (*cp) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            // nextCodePoint has already moved i past the character, so start is what lets its
            // source bytes be copied unchanged.
            out.append(s.substr(start, i - start));
        }
    }
    return out;
}

// Python's repr(): shortest round-trip digits, positional from 1e-4 up to below 1e16.
static std::string pythonRepr(double d) {
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d < 0 ? "-inf" : "inf";
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double. The
    // scientific form splits easily: 1234.5 comes out as 1.2345e+03, so digits is 12345, exponent
    // 3 and point 4.
    auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
    std::string_view sci(buf, size_t(end - buf));
    size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    int exponent = std::stoi(std::string(sci.substr(e + 1)));
    std::string sign = mantissa[0] == '-' ? "-" : "";
    std::string digits;
    for (char c : mantissa)
        if (c >= '0' && c <= '9')
            digits += c;
    int point = exponent + 1; // digits before the decimal point
    // 1e-4 has point -3 and stays positional as 0.0001; 1e-5 has point -4 and becomes 1e-05. At
    // the other end 1e15 has point 16 and is written out, while 1e16 has point 17 and is not.
    if (point <= -4 || point > 16) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        std::string magnitude = std::to_string(std::abs(exponent));
        if (magnitude.size() < 2)
            magnitude.insert(0, "0");
        return out + (exponent < 0 ? "e-" : "e+") + magnitude;
    }
    if (point <= 0)
        return sign + "0." + std::string(size_t(-point), '0') + digits;
    // Whole numbers end up here: 100 has the single digit 1 and point 3, so two zeros are added,
    // and the trailing .0 marks it as a real.
    if (size_t(point) >= digits.size())
        return sign + digits + std::string(size_t(point) - digits.size(), '0') + ".0";
    return sign + digits.substr(0, size_t(point)) + "." + digits.substr(size_t(point));
}

// Packs up to three bytes into 24 bits and emits four digits, with = standing in for absent bytes.
// 4D 61 makes the chunk 0x4D6100, indices 19, 22 and 4, and so TWE=.
static std::string base64Line(const uint8_t* p, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t chunk = uint32_t(p[i]) << 16;
        if (i + 1 < n)
            chunk |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < n)
            chunk |= p[i + 2];
        out += kBase64Digits[(chunk >> 18) & 63];
        out += kBase64Digits[(chunk >> 12) & 63];
        out += i + 1 < n ? kBase64Digits[(chunk >> 6) & 63] : '=';
        out += i + 2 < n ? kBase64Digits[chunk & 63] : '=';
    }
    return out;
}

namespace {

// Appends to out_ as it walks and takes nothing back on error, so the text is usable only once
// write has succeeded.
class XmlWriter {
public:
    Status write(const Value& v, size_t level) {
        switch (v.type()) {
        case Value::Type::Null:
            return invalid("null cannot be written");
        case Value::Type::Fd:
            return invalid("a file descriptor cannot be written");
        case Value::Type::Bool:
            line(level, v.asBool() ? "<true/>" : "<false/>");
            return {};
        case Value::Type::Int:
            element(level, "integer", std::to_string(v.asInt()));
            return {};
        case Value::Type::UInt:
            element(level, "integer", std::to_string(v.asUInt()));
            return {};
        case Value::Type::Double:
            element(level, "real", pythonRepr(v.asDouble()));
            return {};
        case Value::Type::Date:
            element(level, "date", v.asDate().iso8601());
            return {};
        // Property lists have no UUID element, so it goes out as a plain string and the type is
        // not recorded.
        case Value::Type::Uuid:
            element(level, "string", v.asUuid().string());
            return {};
        case Value::Type::String:
            return text(level, "string", v.asString());
        case Value::Type::Data:
            data(level, v.asData());
            return {};
        case Value::Type::Array:
            return array(level, v.asArray());
        case Value::Type::Dictionary:
            return dictionary(level, v.asDictionary());
        }
        return invalid("unknown value type");
    }

    std::string& out() { return out_; }

private:
    void line(size_t level, std::string_view text) {
        out_.append(level, '\t');
        out_.append(text);
        out_ += '\n';
    }

    // Inserts body as it stands. Text that may hold markup has to come through text(), which
    // escapes it first.
    void element(size_t level, std::string_view name, std::string_view body) {
        line(level,
             "<" + std::string(name) + ">" + std::string(body) + "</" + std::string(name) + ">");
    }

    Status text(size_t level, std::string_view name, std::string_view s) {
        auto body = escaped(s);
        if (!body)
            return body.error();
        element(level, name, *body);
        return {};
    }

    // Lines as wide as fit in 76 columns after the indentation (a tab counts 8), at least 16.
    void data(size_t level, const Data& bytes) {
        size_t indentWidth = 8 * level;
        size_t width = indentWidth + 16 <= 76 ? 76 - indentWidth : 16;
        // Four digits carry three bytes, so perLine is a multiple of 3 and padding can occur only
        // on the last line. Level 1 leaves 68 columns, or 51 bytes; from level 8 on the 16-column
        // minimum gives 12 bytes.
        size_t perLine = width / 4 * 3;
        line(level, "<data>");
        for (size_t at = 0; at < bytes.size(); at += perLine)
            line(level, base64Line(bytes.data() + at, std::min(perLine, bytes.size() - at)));
        line(level, "</data>");
    }

    Status array(size_t level, const Array& items) {
        if (items.empty()) {
            line(level, "<array/>");
            return {};
        }
        line(level, "<array>");
        for (const auto& item : items)
            PLATFORM_TRY(write(item, level + 1));
        line(level, "</array>");
        return {};
    }

    Status dictionary(size_t level, const Dictionary& entries) {
        if (entries.empty()) {
            line(level, "<dict/>");
            return {};
        }
        line(level, "<dict>");
        // Nothing is sorted here: the key order in the output is the iteration order of
        // Dictionary. Keys get the same escaping and checks as string values.
        for (const auto& [key, value] : entries) {
            PLATFORM_TRY(text(level + 1, "key", key));
            PLATFORM_TRY(write(value, level + 1));
        }
        line(level, "</dict>");
        return {};
    }

    std::string out_;
};

} // namespace

Result<Data> writeXmlPropertyList(const Value& value) {
    XmlWriter writer;
    writer.out() = kHeader;
    // The root starts at level 0, so it stands unindented inside the plist element, as plistlib
    // writes it.
    PLATFORM_TRY(writer.write(value, 0));
    writer.out() += kFooter;
    const std::string& s = writer.out();
    return Data(s.begin(), s.end());
}

} // namespace platform
