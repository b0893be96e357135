#include "platform/foundation/PropertyList.h"
#include "platform/foundation/XmlScanner.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// Beyond this the input is refused before libxml2 sees it.
constexpr size_t kMaxInputBytes = size_t(256) << 20;
// Input goes to the push parser in slices, so a failure stops the work early.
constexpr size_t kSliceBytes = size_t(64) << 10;
constexpr int64_t kCorruptCode = 1;
constexpr size_t kQuotedTextLimit = 40;

#if LIBXML_VERSION >= 21200
using XmlErrorArg = const xmlError*;
#else
using XmlErrorArg = xmlError*;
#endif

enum class Kind { Plist, Dict, Array, Key, String, Integer, Real, True, False, Date, Data };

constexpr struct {
    std::string_view name;
    Kind kind;
} kElements[] = {
    {"plist", Kind::Plist}, {"dict", Kind::Dict},     {"array", Kind::Array},
    {"key", Kind::Key},     {"string", Kind::String}, {"integer", Kind::Integer},
    {"real", Kind::Real},   {"true", Kind::True},     {"false", Kind::False},
    {"date", Kind::Date},   {"data", Kind::Data},
};

} // namespace

static Error corrupt(const std::string& description) {
    return Error::withDescription(kPropertyListErrorDomain, kCorruptCode,
                                  "XML property list: " + description);
}

// Compared inline: names are a few bytes, and this runs for every element.
static std::optional<Kind> kindNamed(std::string_view name) {
    for (const auto& e : kElements) {
        if (e.name.size() != name.size())
            continue;
        size_t i = 0;
        while (i < name.size() && e.name[i] == name[i])
            ++i;
        if (i == name.size())
            return e.kind;
    }
    return std::nullopt;
}

static std::string_view nameOf(Kind kind) {
    for (const auto& e : kElements)
        if (e.kind == kind)
            return e.name;
    return {};
}

static bool isContainer(Kind k) {
    return k == Kind::Plist || k == Kind::Dict || k == Kind::Array;
}

static bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static bool isBlank(std::string_view s) {
    for (char c : s)
        if (!isXmlSpace(c))
            return false;
    return true;
}

static std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

static std::string quotedText(std::string_view s) {
    if (s.size() > kQuotedTextLimit)
        return "\"" + std::string(s.substr(0, kQuotedTextLimit)) + "...\"";
    return "\"" + std::string(s) + "\"";
}

// Well-formed UTF-8 of characters XML can carry. libxml2 2.9 checks this everywhere except in
// CDATA sections, where it lets overlong sequences through.
static bool isXmlText(std::string_view s) {
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < s.size();) {
        auto lead = uint8_t(s[i++]);
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || lead > 0xF4 || i + size_t(extra) > s.size())
            return false;
        char32_t c = extra ? lead & (0x3F >> extra) : lead;
        for (int k = 0; k < extra; ++k, ++i) {
            if ((uint8_t(s[i]) & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (uint8_t(s[i]) & 0x3F);
        }
        bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                       (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (c < kSmallest[extra] || !allowed)
            return false;
    }
    return true;
}

// Every value is parsed into a fresh null slot of its parent, and null needs no destruction,
// so the value is built in its place instead of being built aside and moved in.
template <class T>
static bool fill(Value& out, T&& value) {
    assert(out.isNull());
    std::construct_at(&out, std::forward<T>(value));
    return true;
}

// Decimal with an optional sign, or unsigned "0x" hex; beyond int64 up to uint64 is UInt.
static bool parseInteger(std::string_view text, Value& out) {
    std::string_view s = trimmed(text);
    bool negative = false;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] == '-' || s[0] == '+')
        return false;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    constexpr uint64_t kInt64Limit = uint64_t(INT64_MAX);
    if (!negative)
        return magnitude <= kInt64Limit ? fill(out, int64_t(magnitude)) : fill(out, magnitude);
    if (magnitude > kInt64Limit + 1)
        return false;
    return fill(out, int64_t(0 - magnitude));
}

// Decimal reals and "nan", "inf", "-inf" as Python writes them.
static bool parseReal(std::string_view text, Value& out) {
    std::string_view s = trimmed(text);
    if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return false;
    return fill(out, d);
}

static bool parseDate(std::string_view text, Value& out) {
    Date date;
    if (!Date::parseIso8601(std::string(trimmed(text)), date))
        return false;
    return fill(out, date);
}

// Each character's 6 bits; kNotBase64 for the rest, kSpace for XML white space.
constexpr uint8_t kNotBase64 = 0xFF;
constexpr uint8_t kSpace = 0xFE;
constexpr uint8_t kPad = 0xFD;
constexpr std::array<uint8_t, 256> kBase64Digits = [] {
    std::array<uint8_t, 256> t{};
    t.fill(kNotBase64);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i)
        t[uint8_t(alphabet[i])] = i;
    for (char c : {' ', '\t', '\n', '\r'})
        t[uint8_t(c)] = kSpace;
    t[uint8_t('=')] = kPad;
    return t;
}();

// Whitespace anywhere is ignored; padding is required and only at the end.
static bool parseData(std::string_view text, Value& out) {
    // Room for every 6 bits of the text, whatever it turns out to hold.
    Data bytes((text.size() + 3) / 4 * 3);
    uint8_t* o = bytes.data();
    uint32_t acc = 0;
    int bits = 0;
    size_t symbols = 0;
    size_t padding = 0;
    for (char c : text) {
        uint8_t digit = kBase64Digits[uint8_t(c)];
        if (digit == kSpace)
            continue;
        ++symbols;
        if (digit == kPad) {
            ++padding;
            continue;
        }
        if (digit == kNotBase64 || padding > 0)
            return false;
        acc = (acc << 6) | digit;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = uint8_t(acc >> bits);
            acc &= (1u << bits) - 1;
        }
    }
    if (symbols % 4 != 0 || padding > 2)
        return false;
    bytes.resize(size_t(o - bytes.data()));
    return fill(out, std::move(bytes));
}

// A string is copied out of the shared text buffer, so it holds no spare capacity.
static bool leafValue(Kind kind, const std::string& text, Value& out) {
    switch (kind) {
    case Kind::String:
        return fill(out, text);
    case Kind::Integer:
        return parseInteger(text, out);
    case Kind::Real:
        return parseReal(text, out);
    case Kind::Date:
        return parseDate(text, out);
    case Kind::Data:
        return parseData(text, out);
    case Kind::True:
        return isBlank(text) && fill(out, true);
    case Kind::False:
        return isBlank(text) && fill(out, false);
    default:
        return false;
    }
}

namespace {

// Builds the value from libxml2's SAX events; after the first failure it ignores the rest.
class PlistBuilder final : public XmlEventSink {
public:
    explicit PlistBuilder(const PropertyListLimits& limits) : limits_(limits) {}

    void setContext(xmlParserCtxtPtr ctxt) { ctxt_ = ctxt; }
    bool failed() const override { return error_.has_value(); }

    void startElement(std::string_view name) override { startElement({}, name); }

    // A prefixed name is never ours, whatever its local part.
    void startElement(std::string_view prefix, std::string_view name) {
        if (failed())
            return;
        auto kind = kindNamed(name);
        if (!kind || !prefix.empty()) {
            std::string qualified = prefix.empty() ? "" : std::string(prefix) + ":";
            return fail("unknown element <" + qualified + std::string(name) + ">");
        }
        if (open_ == 0)
            return startRoot(*kind);
        if (auto why = refusal(top(), *kind))
            return fail(*why);
        if (*kind != Kind::Key && ++objects_ > limits_.maxObjects)
            return fail("more than " + std::to_string(limits_.maxObjects) + " objects");
        if ((*kind == Kind::Dict || *kind == Kind::Array) && ++depth_ > limits_.maxDepth)
            return fail("nesting deeper than " + std::to_string(limits_.maxDepth));
        push(*kind);
        // Leaves hold no elements, so one text buffer serves them all.
        text_.clear();
        sawCdata_ = false;
    }

    void endElement() override {
        if (failed() || open_ == 0)
            return;
        Frame& frame = top();
        if (isContainer(frame.kind))
            return endContainer(frame);
        Kind kind = frame.kind;
        --open_;
        if (sawCdata_ && !isXmlText(text_))
            return fail("CDATA section is not valid UTF-8");
        if (kind == Kind::Key) {
            top().entries.emplace_back(text_, Value());
            top().awaitingValue = true;
            return;
        }
        if (!leafValue(kind, text_, slotInParent()))
            return fail("bad <" + std::string(nameOf(kind)) + "> " + quotedText(text_));
    }

    void cdata(std::string_view chars) {
        if (!failed() && open_ > 0)
            sawCdata_ = true;
        characters(chars);
    }

    void characters(std::string_view chars) override {
        if (failed() || open_ == 0)
            return;
        if (!isContainer(top().kind)) {
            text_.append(chars);
            return;
        }
        if (!isBlank(chars))
            fail("text " + quotedText(trimmed(chars)) + " outside a value");
    }

    void fail(const std::string& what) {
        if (failed())
            return;
        int line = ctxt_ ? xmlSAX2GetLineNumber(ctxt_) : 0;
        error_ = corrupt("line " + std::to_string(line) + ": " + what);
    }

    // libxml2's own diagnostics; warnings are of no interest.
    void xmlFailure(XmlErrorArg e) {
        if (failed() || !e || e->level < XML_ERR_ERROR)
            return;
        std::string message = e->message ? e->message : "malformed XML";
        while (!message.empty() && isXmlSpace(message.back()))
            message.pop_back();
        if (e->line > 0)
            message = "line " + std::to_string(e->line) + ": " + message;
        error_ = corrupt(message);
    }

    Result<Value> finish(bool wellFormed) {
        if (error_)
            return *error_;
        if (!wellFormed)
            return corrupt("malformed XML");
        if (!done_)
            return corrupt("no <plist> element");
        return std::move(root_);
    }

private:
    // Frames stay allocated when they close, so the next container at the same depth reuses
    // their arrays' capacity; each container gets an array of its exact size when it closes.
    struct Frame {
        Kind kind = Kind::Plist;
        Array array;
        // A <dict>'s entries in document order, each key added as it closes.
        Dictionary::Entries entries;
        bool awaitingValue = false; // the last key has no value yet
        Value value;                // <plist>'s object
        bool filled = false;        // <plist> already holds its object
    };

    Frame& top() { return frames_[open_ - 1]; }

    void push(Kind kind) {
        if (open_ == frames_.size())
            frames_.emplace_back();
        Frame& frame = frames_[open_++];
        frame.kind = kind;
        frame.array.clear();
        frame.entries.clear();
        frame.awaitingValue = false;
        frame.filled = false;
        if (kind == Kind::Plist)
            frame.value = Value();
    }

    template <class Items>
    static Items exactCopy(Items& items) {
        Items out(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        items.clear();
        return out;
    }

    void startRoot(Kind kind) {
        if (kind != Kind::Plist)
            return fail("root element is <" + std::string(nameOf(kind)) + ">, not <plist>");
        push(Kind::Plist);
    }

    void endContainer(Frame& frame) {
        switch (frame.kind) {
        case Kind::Plist:
            if (!frame.filled)
                return fail("<plist> holds no object");
            root_ = std::move(frame.value);
            done_ = true;
            --open_;
            return;
        case Kind::Dict:
            if (frame.awaitingValue)
                return fail("key " + quotedText(frame.entries.back().first) + " has no value");
            --depth_;
            --open_;
            // A repeated key keeps its last value.
            fill(slotInParent(), Dictionary::fromUnsortedKeepingLast(exactCopy(frame.entries)));
            return;
        default:
            --depth_;
            --open_;
            fill(slotInParent(), exactCopy(frame.array));
            return;
        }
    }

    // Why a <kind> element may not open inside parent; nullopt when it may.
    static std::optional<std::string> refusal(const Frame& parent, Kind kind) {
        std::string_view name = nameOf(kind);
        if (!isContainer(parent.kind))
            return "<" + std::string(name) + "> inside <" + std::string(nameOf(parent.kind)) + ">";
        if (kind == Kind::Plist)
            return "nested <plist>";
        if (parent.kind == Kind::Dict && kind == Kind::Key && parent.awaitingValue)
            return "key " + quotedText(parent.entries.back().first) + " followed by another key";
        if (parent.kind == Kind::Dict && kind != Kind::Key && !parent.awaitingValue)
            return "<" + std::string(name) + "> in a <dict> without a key";
        if (parent.kind != Kind::Dict && kind == Kind::Key)
            return "<key> outside a <dict>";
        if (parent.kind == Kind::Plist && parent.filled)
            return "more than one top-level object";
        return std::nullopt;
    }

    // The null slot in the open container for the value that is closing.
    Value& slotInParent() {
        Frame& parent = top();
        switch (parent.kind) {
        case Kind::Dict:
            parent.awaitingValue = false;
            return parent.entries.back().second;
        case Kind::Array:
            return parent.array.emplace_back();
        default:
            parent.filled = true;
            return parent.value;
        }
    }

    const PropertyListLimits& limits_;
    xmlParserCtxtPtr ctxt_ = nullptr;
    std::vector<Frame> frames_;
    size_t open_ = 0; // frames_[0, open_) are the open elements, outermost first
    std::string text_; // the open leaf's text
    bool sawCdata_ = false;
    size_t objects_ = 0;
    size_t depth_ = 0;
    Value root_;
    bool done_ = false;
    std::optional<Error> error_;
};

// Routes every libxml2 diagnostic of this thread to the builder for the length of one parse,
// so nothing reaches stderr.
class QuietLibxml {
public:
    explicit QuietLibxml(PlistBuilder* builder)
        : generic_(xmlGenericError), genericContext_(xmlGenericErrorContext),
          structured_(xmlStructuredError), structuredContext_(xmlStructuredErrorContext) {
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
        xmlSetStructuredErrorFunc(builder, onError);
    }
    ~QuietLibxml() {
        xmlSetGenericErrorFunc(genericContext_, generic_);
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

    static void onError(void* builder, XmlErrorArg e) {
        static_cast<PlistBuilder*>(builder)->xmlFailure(e);
    }

private:
    static void ignoreGenericError(void*, const char*, ...) {}

    xmlGenericErrorFunc generic_;
    void* genericContext_;
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
};

} // namespace

static PlistBuilder& builderOf(void* ctx) {
    return *static_cast<PlistBuilder*>(ctx);
}

static std::string_view textOf(const xmlChar* s, int len) {
    return {reinterpret_cast<const char*>(s), size_t(len)};
}

static void onStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                           const xmlChar*, int, const xmlChar**, int, int, const xmlChar**) {
    const char* p = reinterpret_cast<const char*>(prefix);
    builderOf(ctx).startElement(p ? p : "", reinterpret_cast<const char*>(localname));
}

static void onEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    builderOf(ctx).endElement();
}

static void onCharacters(void* ctx, const xmlChar* chars, int len) {
    builderOf(ctx).characters(textOf(chars, len));
}

static void onCdata(void* ctx, const xmlChar* chars, int len) {
    builderOf(ctx).cdata(textOf(chars, len));
}

// With no entity lookup handler no reference can expand; refusing the declaration itself makes
// a document that tries (billion laughs, external files) fail outright.
static void onEntityDecl(void* ctx, const xmlChar* name, int, const xmlChar*, const xmlChar*,
                         xmlChar*) {
    builderOf(ctx).fail("entity declarations are not accepted (" +
                        std::string(reinterpret_cast<const char*>(name)) + ")");
}

static void onUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*,
                                 const xmlChar*) {
    onEntityDecl(ctx, name, 0, nullptr, nullptr, nullptr);
}

static void onReference(void* ctx, const xmlChar* name) {
    builderOf(ctx).fail("undefined entity &" + std::string(reinterpret_cast<const char*>(name)) +
                        ";");
}

static xmlSAXHandler plistSaxHandler() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStartElement;
    sax.endElementNs = onEndElement;
    sax.characters = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onCdata;
    sax.entityDecl = onEntityDecl;
    sax.unparsedEntityDecl = onUnparsedEntityDecl;
    sax.reference = onReference;
    sax.serror = QuietLibxml::onError;
    return sax;
}

static void initLibxmlOnce() {
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialized;
}

// libxml2 keeps declared entities in a document of its own even in SAX mode, and frees it
// only when a parse runs to the end; ours may stop early.
static void freeParser(xmlParserCtxtPtr ctxt) {
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
}

static const char* charsOf(std::span<const uint8_t> bytes) {
    return reinterpret_cast<const char*>(bytes.data());
}

// Most documents are the plain UTF-8 that writers produce, which the scanner reads without
// libxml2; whatever it declines (errors included) is read again by libxml2, which decides.
static std::optional<Result<Value>> readPlainXml(std::span<const uint8_t> bytes,
                                                 const PropertyListLimits& limits) {
    PlistBuilder builder(limits);
    if (!XmlScanner::scan({charsOf(bytes), bytes.size()}, builder))
        return std::nullopt;
    auto value = builder.finish(true);
    if (!value.ok())
        return std::nullopt;
    return value;
}

Result<Value> readXmlPropertyList(std::span<const uint8_t> bytes,
                                  const PropertyListLimits& limits) {
    if (bytes.size() > kMaxInputBytes)
        return corrupt("larger than " + std::to_string(kMaxInputBytes >> 20) + " MB");
    if (bytes.empty())
        return corrupt("empty document");
    if (auto quick = readPlainXml(bytes, limits))
        return std::move(*quick);
    initLibxmlOnce();
    PlistBuilder builder(limits);
    QuietLibxml quiet(&builder);
    xmlSAXHandler sax = plistSaxHandler();
    // The first bytes let libxml2 detect the encoding.
    size_t head = std::min<size_t>(bytes.size(), 4);
    std::unique_ptr<xmlParserCtxt, decltype(&freeParser)> ctxt(
        xmlCreatePushParserCtxt(&sax, &builder, charsOf(bytes), int(head), nullptr), freeParser);
    if (!ctxt)
        return corrupt("out of memory");
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET);
    builder.setContext(ctxt.get());
    for (size_t at = head; at < bytes.size() && !builder.failed(); at += kSliceBytes) {
        size_t n = std::min(kSliceBytes, bytes.size() - at);
        xmlParseChunk(ctxt.get(), charsOf(bytes.subspan(at)), int(n), 0);
    }
    if (!builder.failed())
        xmlParseChunk(ctxt.get(), nullptr, 0, 1);
    return builder.finish(ctxt->wellFormed != 0);
}

} // namespace platform
