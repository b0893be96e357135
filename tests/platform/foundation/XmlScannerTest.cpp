/*
 * Holds XmlScanner to the behaviour of libxml2 by reducing each parse to a text transcript. Both
 * parsers feed the same Transcript sink, libxml2 through small SAX callbacks and the scanner
 * directly, so equal strings mean equal events. For documents the scanner accepts, the transcripts
 * must agree; for others it has to decline, leaving the decision to the full parser. Names and
 * text are recorded, but attributes, comments and the document type are not.
 */
#include "platform/foundation/XmlScanner.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <string>

using namespace platform;

namespace {

// The events of one document as text: "<name>", "</>", and each run of text in quotes.
class Transcript final : public XmlEventSink {
public:
    void startElement(std::string_view name) override {
        // Text is held back until the next tag, because a parser may deliver one run in several
        // pieces. Without this, the same document could give different transcripts: "a<!-- x -->b"
        // has to come out as 'ab' from both.
        flush();
        out += "<" + std::string(name) + ">";
    }
    void endElement() override {
        flush();
        out += "</>";
    }
    void characters(std::string_view text) override { pending += text; }
    // The sink never reports failure, so a declined scan is the scanner's own decision.
    bool failed() const override { return false; }

    // With nothing pending it adds nothing, so "<a></a>" gives "<a></>" without empty quotes.
    void flush() {
        if (!pending.empty())
            out += "'" + pending + "'";
        pending.clear();
    }

    std::string out;
    std::string pending;
};

// Passes on the local name only; the prefix, namespace and attributes are dropped.
void libxmlStart(void* t, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                 const xmlChar**, int, int, const xmlChar**) {
    static_cast<Transcript*>(t)->startElement(reinterpret_cast<const char*>(name));
}
void libxmlEnd(void* t, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<Transcript*>(t)->endElement();
}
// libxml2 does not end this text with a NUL, so the length has to go along.
void libxmlText(void* t, const xmlChar* s, int n) {
    static_cast<Transcript*>(t)->characters({reinterpret_cast<const char*>(s), size_t(n)});
}
#if LIBXML_VERSION >= 21200
// From 2.12 on, libxml2 declares the error argument const, and the handler's type has to match.
void libxmlQuiet(void*, const xmlError*) {}
#else
void libxmlQuiet(void*, xmlError*) {}
#endif

// The transcript libxml2 gives, or "malformed".
std::string byLibxml(const std::string& doc) {
    xmlSAXHandler sax{};
    // Without this mark libxml2 would not use the namespace-aware element callbacks set below.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = libxmlStart;
    sax.endElementNs = libxmlEnd;
    sax.characters = libxmlText;
    // Whitespace between elements goes the same way as other text, so it shows in the transcript
    // whichever callback libxml2 picks.
    sax.ignorableWhitespace = libxmlText;
    sax.serror = libxmlQuiet;
    Transcript t;
    int rc = xmlSAXUserParseMemory(&sax, &t, doc.data(), int(doc.size()));
    t.flush();
    return rc == 0 ? t.out : "malformed";
}

// The scanner's transcript, or "declined".
std::string byScanner(const std::string& doc) {
    Transcript t;
    // Events sent before the scanner gave up stay in t and are dropped with it, so a partial
    // transcript is never compared.
    if (!XmlScanner::scan(doc, t))
        return "declined";
    t.flush();
    return t.out;
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

// The rows stay within plain property list markup: both quote styles, the document type forms,
// comments, references and spaces inside tags. "]", "]>" and "]]" are legal in text; only the full
// "]]>" is not.
TEST(XmlScanner, ReportsWhatLibxmlReports) {
    const std::string cases[] = {
        "<plist/>",
        kDeclaration + "<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<true/>\n</dict>\n</plist>\n",
        "<?xml version='1.0' standalone='yes' ?><plist><string>x</string></plist>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><plist><integer>1</integer></plist>",
        kDeclaration + "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
                       "\"http://example.com/plist.dtd\">\n<plist><array/></plist>",
        "<!DOCTYPE plist SYSTEM 'plist.dtd'><plist><array/></plist>",
        "<!DOCTYPE plist><plist><array/></plist>",
        "<!-- before --><plist><!-- in --><string>a<!-- x -->b</string></plist><!-- after -->\n",
        "<plist><string>&amp;&lt;&gt;&quot;&apos;&#233;&#x65E5;&#13;&#x1F600;</string></plist>",
        "<plist><string>caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80 ] ]> ]]</string></plist>",
        "<plist ><string >a</string ></plist\n>",
        "<plist><dict x=\"1\"><key>k</key><data>\n\tAAcO\n</data></dict></plist>",
        "<plist><string>\t\n</string></plist>",
    };
    for (const auto& doc : cases) {
        SCOPED_TRACE(doc);
        std::string expected = byLibxml(doc);
        // Guards the table itself: a row libxml2 rejects would have no transcript to compare with.
        ASSERT_NE(expected, "malformed");
        EXPECT_EQ(byScanner(doc), expected);
    }
}

// Whether libxml2 takes these or not, the scanner leaves them to it.
TEST(XmlScanner, DeclinesWhatItDoesNotFullyCheck) {
    // The rows mix malformed documents with valid XML such as CDATA, a processing instruction or
    // "\r\n" in text. The scanner answers both alike, so declining says nothing about whether a
    // document is well formed.
    struct Case {
        const char* name;
        std::string doc;
    } cases[] = {
        {"\"]]>\" in text", "<plist><string>a]]>b</string></plist>"},
        {"\"--\" in a comment", "<plist><!-- a -- b --></plist>"},
        {"comment ending in a dash", "<plist><!-- a ---></plist>"},
        {"mismatched end tag", "<plist><string>a</strong></plist>"},
        {"unclosed element", "<plist><string>a</string>"},
        {"carriage return in text", "<plist><string>a\r\nb</string></plist>"},
        {"invalid UTF-8", "<plist><string>\xff\xfe</string></plist>"},
        {"truncated UTF-8", "<plist><string>\xc3</string></plist>"},
        {"overlong UTF-8", "<plist><string>\xc0\xaf</string></plist>"},
        {"surrogate in UTF-8", "<plist><string>\xed\xa0\x80</string></plist>"},
        {"noncharacter", "<plist><string>\xef\xbf\xbe</string></plist>"},
        {"control character", "<plist><string>a\x01</string></plist>"},
        {"NUL", std::string("<plist><string>a\0</string></plist>", 32)},
        {"undefined entity", "<plist><string>&nope;</string></plist>"},
        {"unterminated reference", "<plist><string>&amp</string></plist>"},
        {"reference to NUL", "<plist><string>&#0;</string></plist>"},
        {"reference to a surrogate", "<plist><string>&#xD800;</string></plist>"},
        {"reference past Unicode", "<plist><string>&#x110000;</string></plist>"},
        {"bare ampersand", "<plist><string>a & b</string></plist>"},
        {"two attributes", "<plist a=\"1\" b=\"2\"><true/></plist>"},
        {"repeated attribute", "<plist a=\"1\" a=\"2\"><true/></plist>"},
        {"attribute without quotes", "<plist a=1><true/></plist>"},
        {"attribute without space", "<plist a=\"1\"b=\"2\"><true/></plist>"},
        {"reference in an attribute", "<plist a=\"&amp;\"><true/></plist>"},
        {"namespace declaration", "<plist xmlns=\"urn:x\"><true/></plist>"},
        {"prefixed element", "<plist><x:true/></plist>"},
        {"CDATA", "<plist><string><![CDATA[x]]></string></plist>"},
        {"processing instruction", "<plist><?pi x?><true/></plist>"},
        {"internal subset", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>"},
        {"two document type lines", "<!DOCTYPE plist><!DOCTYPE plist><plist/>"},
        {"document type after the root", "<plist/><!DOCTYPE plist>"},
        {"byte order mark", "\xef\xbb\xbf<plist/>"},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist/>"},
        {"version 1.1", "<?xml version=\"1.1\"?><plist/>"},
        {"declaration not first", " <?xml version=\"1.0\"?><plist/>"},
        {"declaration without version", "<?xml encoding=\"UTF-8\"?><plist/>"},
        {"text before the root", "x<plist/>"},
        {"text after the root", "<plist/>x"},
        {"second root", "<plist/><plist/>"},
        {"no root", kDeclaration},
        {"non-ASCII name", "<plist><str\xc3\xa9/></plist>"},
        {"digit starting a name", "<plist><1/></plist>"},
        {"bad public identifier", "<!DOCTYPE plist PUBLIC \"a{b\" \"c\"><plist/>"},
        {"UTF-16", std::string("<\0p\0l\0i\0s\0t\0/\0>\0", 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(byScanner(c.doc), "declined");
    }
}

// The 300 elements are properly closed, so the depth is the only reason to decline.
TEST(XmlScanner, LeavesDeepNestingToTheFullParser) {
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    EXPECT_EQ(byScanner(deep), "declined");
}
