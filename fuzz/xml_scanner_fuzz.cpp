// Whatever the quick XML scanner accepts, libxml2 must accept too and report the same
// elements and text: the scanner may only decline, never disagree.
#include "platform/foundation/XmlScanner.h"

#include <cstdint>
#include <cstdlib>
#include <libxml/parser.h>
#include <string>

namespace {

// Writes both parsers' events in one form so they can be compared as strings. Text waits in
// pending until an element boundary, because a parser may deliver one run in pieces: "ab" then "c"
// gives 'abc', the same as a single call.
class Transcript final : public platform::XmlEventSink {
public:
    void startElement(std::string_view name) override {
        flush();
        out += "<" + std::string(name) + ">";
    }
    void endElement() override {
        flush();
        out += "</>";
    }
    void characters(std::string_view text) override { pending += text; }
    bool failed() const override { return false; }
    void flush() {
        if (!pending.empty())
            out += "'" + pending + "'";
        pending.clear();
    }

    std::string out;
    std::string pending;
};

void onStart(void* t, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int, int, const xmlChar**) {
    // The first name libxml2 passes is the local one; prefix and attributes stay out of the
    // transcript.
    static_cast<Transcript*>(t)->startElement(reinterpret_cast<const char*>(name));
}
void onEnd(void* t, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<Transcript*>(t)->endElement();
}
void onText(void* t, const xmlChar* s, int n) {
    static_cast<Transcript*>(t)->characters({reinterpret_cast<const char*>(s), size_t(n)});
}
#if LIBXML_VERSION >= 21200
void onError(void*, const xmlError*) {}
#else
void onError(void*, xmlError*) {}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view doc(reinterpret_cast<const char*>(data), size);
    Transcript scanned;
    if (!platform::XmlScanner::scan(doc, scanned))
        return 0;
    // Text after the last boundary is still pending and would otherwise miss the comparison.
    scanned.flush();
    xmlSAXHandler sax{};
    // libxml2 calls the namespace-aware element callbacks only when this magic value is set.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onText;
    // Whitespace may arrive through its own callback; it counts as text here.
    sax.ignorableWhitespace = onText;
    sax.serror = onError;
    Transcript parsed;
    if (xmlSAXUserParseMemory(&sax, &parsed, doc.data(), int(size)) != 0)
        std::abort();
    parsed.flush();
    if (parsed.out != scanned.out)
        std::abort();
    return 0;
}
