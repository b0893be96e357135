/*
 * Turns a format and a list of typed arguments into one string. Formatter copies plain text up to
 * each '%', parses what follows into a Directive, and lets emit fetch the argument, apply
 * redaction and choose the emitter for the conversion. One cursor hands out arguments from left to
 * right, and a '*' width or precision takes its argument before the value does, so the parse steps
 * must run in the order the format is written. The free functions turn an argument into the
 * integer, double, text or address a conversion wants, going by the argument's own kind, so a
 * mismatch never reinterprets memory.
 */
#include "platform/log/Format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace platform::log {

namespace {

// Bounds a width or precision from the format or from an argument; a log line needs no more.
constexpr int kMaxField = 1 << 16;

enum class Annotation { None, Bool, ObjcBool, Errno, TimeT, UuidT };
enum class Length { None, Char, Short, Long, LongLong, LongDouble, Max, Size, PtrDiff };

// The parsed form of one directive. A precision of -1 means none was given, which differs from 0:
// "%.0s" prints no text while "%s" prints it all. Width 0 means no padding.
struct Directive {
    bool isPublic = false;
    bool isPrivate = false;
    Annotation note = Annotation::None;
    std::string flags;
    bool leftAlign = false;
    int width = 0;
    int precision = -1;
    Length length = Length::None;
    char conv = 0;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Reads the comma-separated words between the braces, such as "public, errno". Unknown words are
// skipped. Of several type words the last one wins, while public and private are kept apart and
// settled in redacted.
void parseAnnotations(std::string_view text, Directive& dir) {
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view word = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (word == "public")
            dir.isPublic = true;
        else if (word == "private")
            dir.isPrivate = true;
        else if (word == "bool")
            dir.note = Annotation::Bool;
        else if (word == "BOOL")
            dir.note = Annotation::ObjcBool;
        else if (word == "errno")
            dir.note = Annotation::Errno;
        else if (word == "time_t")
            dir.note = Annotation::TimeT;
        else if (word == "uuid_t")
            dir.note = Annotation::UuidT;
    }
}

// Clamps while still in 64 bits, so narrowing to int cannot change the value.
int clampField(int64_t v) {
    return int(std::clamp<int64_t>(v, 0, kMaxField));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Effective byte width of an integer conversion: h/hh cut as in C, longer modifiers widen,
// none keeps the argument's own width.
int conversionWidth(Length length, int argWidth) {
    switch (length) {
    case Length::Char:
        return 1;
    case Length::Short:
        return 2;
    case Length::None:
        // An argument without an integer width counts as 8 bytes, so the extension helpers never
        // get a width of 0.
        return argWidth > 0 ? argWidth : 8;
    default:
        return 8;
    }
}

// Moves the value's top bit up to bit 63 and shifts back arithmetically, which copies the sign
// down. With 0xFF and width 1 the shift is 56 and the result is -1. Width must be at least 1, as 0
// would mean a shift by 64.
int64_t signExtend(uint64_t bits, int width) {
    if (width >= 8)
        return int64_t(bits);
    int shift = 64 - 8 * width;
    return int64_t(bits << shift) >> shift;
}

uint64_t zeroExtend(uint64_t bits, int width) {
    // Returned early because the mask below would need a shift by 64, which is undefined.
    if (width >= 8)
        return bits;
    return bits & ((uint64_t(1) << (8 * width)) - 1);
}

// Converting a double that does not fit an integer type is undefined in C++, so NaN becomes 0 and
// the rest is clamped first. Negative values go through int64_t to keep their two's complement
// bits: -2.7 becomes -2 and reads back as -2 under "%d". The upper bound is the largest double
// below 2 to the power of 64.
uint64_t bitsOfDouble(double d) {
    if (!(d == d))
        return 0;
    if (d < 0)
        return uint64_t(int64_t(std::max(d, -9.2233720368547758e18)));
    return uint64_t(std::min(d, 1.8446744073709550e19));
}

// Raw bits plus the number of low bytes that count. Signed values arrive already extended to 64
// bits, so the width is what lets "%x" cut them back.
struct IntegerArg {
    uint64_t bits;
    int width;
};

// The integer an argument stands for, or nothing when it is no number (then it prints as text).
std::optional<IntegerArg> integerOf(const FormatArg& a) {
    using K = FormatArg::Kind;
    switch (a.kind()) {
    case K::Signed:
    case K::Bool:
        return IntegerArg{uint64_t(a.asSigned()), a.width()};
    case K::Unsigned:
        return IntegerArg{a.asUnsigned(), a.width()};
    case K::Double:
        return IntegerArg{bitsOfDouble(a.asDouble()), 8};
    case K::Null:
        return IntegerArg{0, 8};
    case K::Pointer:
        return IntegerArg{uint64_t(uintptr_t(a.asPointer())), 8};
    case K::Error:
        return IntegerArg{uint64_t(a.asError().code()), 8};
    case K::Value: {
        // The unsigned and double forms are asked for first; asInt serves the numbers that remain.
        const Value& v = a.asValue();
        if (v.isUInt())
            return IntegerArg{v.asUInt(), 8};
        if (v.isDouble())
            return IntegerArg{bitsOfDouble(v.asDouble()), 8};
        if (v.isNumber())
            return IntegerArg{uint64_t(v.asInt()), 8};
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// The floating-point counterpart of integerOf. A pointer has no value here, so "%f" of a pointer
// falls back to its text, the hex address.
std::optional<double> doubleOf(const FormatArg& a) {
    using K = FormatArg::Kind;
    switch (a.kind()) {
    case K::Double:
        return a.asDouble();
    case K::Signed:
    case K::Bool:
        return double(a.asSigned());
    case K::Unsigned:
        return double(a.asUnsigned());
    case K::Null:
        return 0.0;
    case K::Error:
        return double(a.asError().code());
    case K::Value:
        if (a.asValue().isNumber())
            return a.asValue().asDouble();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::string hexAddress(const void* p) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(uintptr_t(p)));
    return buf;
}

// What "%@" and "%s" show for an argument.
std::string textOf(const FormatArg& a) {
    using K = FormatArg::Kind;
    switch (a.kind()) {
    case K::Missing:
        return {};
    case K::Null:
        return "(null)";
    case K::Signed:
    case K::Bool:
        return std::to_string(a.asSigned());
    case K::Unsigned:
        return std::to_string(a.asUnsigned());
    case K::Double:
        // Goes through Value so that a double reads the same alone as it does inside a Value.
        return Value(a.asDouble()).description();
    case K::String:
        return std::string(a.asString());
    case K::Value:
        return a.asValue().description();
    case K::Error:
        return a.asError().description();
    case K::Uuid:
        return a.asUuid().string();
    case K::Date:
        return a.asDate().iso8601();
    case K::Pointer:
        return hexAddress(a.asPointer());
    }
    return {};
}

// Finds what "%p" shows: the viewed object's own address, the start of a string's characters, or
// else the argument's integer taken as an address. Null ends up as 0 and prints "0x0".
const void* addressOf(const FormatArg& a) {
    using K = FormatArg::Kind;
    switch (a.kind()) {
    case K::Pointer:
    case K::Value:
    case K::Error:
    case K::Uuid:
    case K::Date:
        return a.asPointer();
    case K::String:
        return a.asString().data();
    default:
        break;
    }
    auto n = integerOf(a);
    return n ? reinterpret_cast<const void*>(uintptr_t(n->bits)) : nullptr;
}

// Encodes one code point in one to four bytes, the lead byte telling the length. For 0x20AC the
// third branch gives E2 82 AC. The caller keeps cp at or below 0x10FFFF.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | ((cp >> 18) & 0x07));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string timeText(int64_t t) {
    time_t when = time_t(t);
    struct tm tm {};
    // Conversion fails when the year does not fit struct tm; the plain number is printed then.
    if (!localtime_r(&when, &tm))
        return std::to_string(t);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Holds the state of a single formatting pass. It only views the format and arguments, which must
// outlive it, and run moves the output away, so an instance serves one call.
class Formatter {
public:
    Formatter(std::string_view fmt, std::span<const FormatArg> args, bool redact)
        : fmt_(fmt), args_(args), redact_(redact) {}

    std::string run() {
        size_t i = 0;
        while (i < fmt_.size()) {
            size_t pct = fmt_.find('%', i);
            if (pct == std::string_view::npos) {
                out_.append(fmt_.substr(i));
                break;
            }
            out_.append(fmt_.substr(i, pct - i));
            // parseDirective answers a position beyond pct, even for a lone '%' at the end, so the
            // loop moves forward each time.
            i = parseDirective(pct);
        }
        return std::move(out_);
    }

private:
    const FormatArg* next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }

    // Takes the next argument as a width or precision. It is used up even when it is no number, in
    // which case the answer is 0, and later directives still get the arguments meant for them.
    int64_t starArgument() {
        const FormatArg* a = next();
        if (!a)
            return 0;
        auto n = integerOf(*a);
        return n ? signExtend(n->bits, n->width) : 0;
    }

    // Parses the directive at fmt_[pct] == '%', emits it, and answers where the text goes on.
    size_t parseDirective(size_t pct) {
        size_t i = pct + 1;
        Directive dir;
        if (i < fmt_.size() && fmt_[i] == '{') {
            size_t close = fmt_.find('}', i);
            // With no closing brace there is no telling where the directive ends, so the rest of
            // the format is copied as text and the pass stops.
            if (close == std::string_view::npos) {
                out_.append(fmt_.substr(pct));
                return fmt_.size();
            }
            parseAnnotations(fmt_.substr(i + 1, close - i - 1), dir);
            i = close + 1;
        }
        i = parseFlags(i, dir);
        i = parseWidth(i, dir);
        i = parsePrecision(i, dir);
        i = parseLength(i, dir);
        // The format ended before a conversion character, as in "100%" or "%5"; the text is kept
        // as written.
        if (i >= fmt_.size()) {
            out_.append(fmt_.substr(pct));
            return fmt_.size();
        }
        dir.conv = fmt_[i];
        if (!emit(dir))
            out_.append(fmt_.substr(pct, i + 1 - pct));
        return i + 1;
    }

    // '-' goes to leftAlign and not to flags, because a negative '*' width can also ask for it.
    // The apostrophe is accepted and dropped, and a repeated flag is stored once.
    size_t parseFlags(size_t i, Directive& dir) {
        for (; i < fmt_.size() && std::strchr("-+ #0'", fmt_[i]); ++i) {
            if (fmt_[i] == '-')
                dir.leftAlign = true;
            else if (fmt_[i] != '\'' && dir.flags.find(fmt_[i]) == std::string::npos)
                dir.flags += fmt_[i];
        }
        return i;
    }

    size_t parseWidth(size_t i, Directive& dir) {
        if (i < fmt_.size() && fmt_[i] == '*') {
            int64_t w = starArgument();
            // As in C, a negative '*' width means left alignment: -8 gives width 8, padded on the
            // right.
            if (w < 0)
                dir.leftAlign = true;
            dir.width = clampField(w < 0 ? -w : w);
            return i + 1;
        }
        int64_t w = 0;
        // Capping after each digit keeps a long run of digits from overflowing the sum.
        for (; i < fmt_.size() && isDigit(fmt_[i]); ++i)
            w = std::min<int64_t>(w * 10 + (fmt_[i] - '0'), kMaxField);
        dir.width = clampField(w);
        return i;
    }

    // A '.' without digits means precision 0, and a negative '*' counts as no precision at all,
    // both as in C.
    size_t parsePrecision(size_t i, Directive& dir) {
        if (i >= fmt_.size() || fmt_[i] != '.')
            return i;
        ++i;
        if (i < fmt_.size() && fmt_[i] == '*') {
            int64_t p = starArgument();
            dir.precision = p < 0 ? -1 : clampField(p);
            return i + 1;
        }
        int64_t p = 0;
        for (; i < fmt_.size() && isDigit(fmt_[i]); ++i)
            p = std::min<int64_t>(p * 10 + (fmt_[i] - '0'), kMaxField);
        dir.precision = clampField(p);
        return i;
    }

    // Looks one character ahead to tell "hh" from "h" and "ll" from "l". Without a modifier, i
    // comes back unchanged and the character is read as the conversion.
    size_t parseLength(size_t i, Directive& dir) {
        if (i >= fmt_.size())
            return i;
        char c = fmt_[i];
        char d = i + 1 < fmt_.size() ? fmt_[i + 1] : 0;
        switch (c) {
        case 'h':
            dir.length = d == 'h' ? Length::Char : Length::Short;
            return i + (d == 'h' ? 2 : 1);
        case 'l':
            dir.length = d == 'l' ? Length::LongLong : Length::Long;
            return i + (d == 'l' ? 2 : 1);
        case 'q':
            dir.length = Length::LongLong;
            return i + 1;
        case 'L':
            dir.length = Length::LongDouble;
            return i + 1;
        case 'j':
            dir.length = Length::Max;
            return i + 1;
        case 'z':
            dir.length = Length::Size;
            return i + 1;
        case 't':
            dir.length = Length::PtrDiff;
            return i + 1;
        default:
            return i;
        }
    }

    // False for a conversion we do not know; its text is then kept as it stands.
    bool emit(const Directive& dir) {
        char c = dir.conv;
        if (c == '%') {
            out_ += '%';
            return true;
        }
        if (!std::strchr("diuxXocCsS@pPfFeEgGaAn", c))
            return false;
        // Fetched before the redaction test, so a hidden argument still uses up its place. "%%"
        // and unknown conversions return earlier and take none.
        const FormatArg* a = next();
        // "%n" consumes its argument but prints nothing and stores nothing through it.
        if (!a || c == 'n')
            return true;
        if (redacted(dir, *a)) {
            out_ += "<private>";
            return true;
        }
        switch (c) {
        case 'd':
        case 'i':
            emitSigned(dir, *a);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            emitUnsigned(dir, *a);
            break;
        case 'c':
        case 'C':
            emitChar(dir, *a);
            break;
        case 'p':
            emitPointer(dir, *a);
            break;
        case 'P':
            emitBytes(dir, *a);
            break;
        case 's':
        case 'S':
        case '@':
            emitText(dir, textOf(*a));
            break;
        // What is left of the accepted set are the floating-point conversions.
        default:
            emitDouble(dir, *a);
            break;
        }
        return true;
    }

    // Decides from the conversion, not the argument's type: text conversions are hidden unless
    // marked public, while "%d" is shown unless marked private. Private wins when both are given.
    // A null is shown even when marked private.
    bool redacted(const Directive& dir, const FormatArg& a) const {
        if (!redact_ || a.kind() == FormatArg::Kind::Null)
            return false;
        if (dir.isPrivate)
            return true;
        bool textual = dir.conv == '@' || dir.conv == 's' || dir.conv == 'S';
        return textual && !dir.isPublic;
    }

    void pad(const Directive& dir, std::string_view body) {
        // Compared before subtracting, since size_t would wrap for a body longer than the width.
        // The width counts bytes: 6 with "ab" adds 4 spaces.
        size_t fill = size_t(dir.width) > body.size() ? size_t(dir.width) - body.size() : 0;
        if (!dir.leftAlign)
            out_.append(fill, ' ');
        out_.append(body);
        if (dir.leftAlign)
            out_.append(fill, ' ');
    }

    // Precision caps the number of bytes before padding, so "%5.3s" of "abcdef" gives two spaces
    // and "abc".
    void emitText(const Directive& dir, const std::string& text) {
        std::string_view body = text;
        if (dir.precision >= 0 && size_t(dir.precision) < body.size())
            body = body.substr(0, size_t(dir.precision));
        pad(dir, body);
    }

    // Rebuilds a C format and lets snprintf do the work: "%08.3f" becomes "%0*.*f" with 8 and 3
    // passed as arguments. The length and conv given must match the type of value, as snprintf
    // cannot check it. The first call only measures, the second writes.
    template <class T> void printf(const Directive& dir, const char* length, char conv, T value) {
        std::string f = "%" + dir.flags + (dir.leftAlign ? "-" : "") + "*";
        if (dir.precision >= 0)
            f += ".*";
        f += length;
        f += conv;
        int n = dir.precision >= 0
                    ? std::snprintf(nullptr, 0, f.c_str(), dir.width, dir.precision, value)
                    : std::snprintf(nullptr, 0, f.c_str(), dir.width, value);
        if (n <= 0)
            return;
        // One byte more for the terminating zero that snprintf writes; the resize below drops it
        // again.
        std::string buf(size_t(n) + 1, '\0');
        if (dir.precision >= 0)
            std::snprintf(buf.data(), buf.size(), f.c_str(), dir.width, dir.precision, value);
        else
            std::snprintf(buf.data(), buf.size(), f.c_str(), dir.width, value);
        buf.resize(size_t(n));
        out_ += buf;
    }

    void emitSigned(const Directive& dir, const FormatArg& a) {
        auto n = integerOf(a);
        if (!n)
            return emitText(dir, textOf(a));
        // Cut to the conversion's width first, so "%hhd" of 300 (0x12C) keeps 0x2C and prints 44.
        // The annotations then see the same value a plain "%d" would print.
        int64_t v = signExtend(n->bits, conversionWidth(dir.length, n->width));
        switch (dir.note) {
        case Annotation::Bool:
            return emitText(dir, v ? "true" : "false");
        case Annotation::ObjcBool:
            return emitText(dir, v ? "YES" : "NO");
        case Annotation::Errno:
            return emitText(dir, "[" + std::to_string(v) + ": " + std::strerror(int(v)) + "]");
        case Annotation::TimeT:
            return emitText(dir, timeText(v));
        case Annotation::None:
        case Annotation::UuidT:
            break;
        }
        // The value is a full 64 bits by now, so it is printed with "ll" whatever modifier the
        // format had.
        printf(dir, "ll", 'd', static_cast<long long>(v));
    }

    // Clears the bits above the conversion's width, so "%hx" of 70000 (0x11170) prints 1170.
    // Annotations other than private play no part here.
    void emitUnsigned(const Directive& dir, const FormatArg& a) {
        auto n = integerOf(a);
        if (!n)
            return emitText(dir, textOf(a));
        uint64_t v = zeroExtend(n->bits, conversionWidth(dir.length, n->width));
        printf(dir, "ll", dir.conv, static_cast<unsigned long long>(v));
    }

    void emitChar(const Directive& dir, const FormatArg& a) {
        auto n = integerOf(a);
        if (!n)
            return emitText(dir, textOf(a));
        std::string body;
        bool wide = dir.conv == 'C' || dir.length == Length::Long;
        // "%C" and "%lc" take a code point, limited to the highest one Unicode has; plain "%c"
        // writes just the low byte, so 321 (0x141) prints "A".
        if (wide)
            appendUtf8(body, uint32_t(std::min<uint64_t>(zeroExtend(n->bits, 4), 0x10FFFF)));
        else
            body += char(n->bits & 0xFF);
        pad(dir, body);
    }

    void emitPointer(const Directive& dir, const FormatArg& a) {
        pad(dir, hexAddress(addressOf(a)));
    }

    // "%{uuid_t}.16P": the 16 bytes of a UUID, in its text form. Other byte buffers are not
    // logged this way.
    void emitBytes(const Directive& dir, const FormatArg& a) {
        // For other arguments nothing is printed, though the argument has been consumed.
        if (dir.note == Annotation::UuidT && a.kind() == FormatArg::Kind::Uuid)
            pad(dir, a.asUuid().string());
    }

    void emitDouble(const Directive& dir, const FormatArg& a) {
        auto d = doubleOf(a);
        if (!d)
            return emitText(dir, textOf(a));
        // No length modifier is passed, even for "%Lf", because the value is a plain double.
        printf(dir, "", dir.conv, *d);
    }

    std::string_view fmt_;
    std::span<const FormatArg> args_;
    bool redact_;
    size_t next_ = 0;
    std::string out_;
};

} // namespace

std::string formatV(std::string_view fmt, std::span<const FormatArg> args, bool redactPrivate) {
    return Formatter(fmt, args, redactPrivate).run();
}

} // namespace platform::log
